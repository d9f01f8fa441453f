/* The compressed kernel, byte for byte. The build names the file. */

        .section .payload, "a"
        .incbin PAYLOAD_FILE
