#pragma once

enum lzma_status {
  lzma_ok,
  lzma_bad_properties,  // from lzma_parse_header only
  lzma_data_error,      // from lzma_decode_image only
};
