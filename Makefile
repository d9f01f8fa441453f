# Builds the Taloryn kernel loader. Everything is written below $(O).

define help
make image PAYLOAD=FILE   build O/loader.bin (raw) and O/loader.elf (loadable)
make boot [PAYLOAD=FILE]  boot the image on the emulated board; by default, a demo kernel
make bench PAYLOAD=FILE   count the boot's instructions, code and stack
make test                 build and run every test
make lint                 check the sources with clang-format and clang-tidy
make clean                remove what the build wrote below O

  PAYLOAD=FILE            the kernel, compressed by xz --format=lzma
  O=DIR                   where the build writes (build)
  CROSS_COMPILE=PREFIX    the MIPS toolchain (mipsel-linux-gnu-)
  HOSTCXX=COMPILER        the host's C++ compiler (g++)
  V=1                     show every command in full

boot, bench, test and lint install the Debian packages that they lack. image never does.
endef

O := build
debian_prefix := mipsel-linux-gnu-
CROSS_COMPILE ?= $(debian_prefix)
HOSTCXX ?= g++

# A file name is only a name: make must not expand a "$" in it, nor the shell anything at all.
override PAYLOAD := $(value PAYLOAD)
unexport PAYLOAD
quote = '$(subst ','\'',$1)'

ifneq ($(words $(O)),1)
  $(error O must name one folder, without spaces: "$(O)")
endif
ifeq ($(PAYLOAD),)
  ifneq ($(filter image bench $(O)/loader.%,$(MAKECMDGOALS)),)
    $(error No PAYLOAD given: name the compressed kernel, as in PAYLOAD=kernel.lzma)
  endif
endif
export TMPDIR := $(abspath $(O))

MAKEFLAGS += --no-builtin-rules
.DELETE_ON_ERROR:
.PHONY: help image boot bench test lint clean own_toolchain packages compilers FORCE

# $(call writes,MORE_FILES) makes the target's folder, and tells "make clean" what a recipe writes.
writes = scripts/ledger enter $(O) $@ $1

# $(call step,TAG,MORE_FILES) opens a recipe with that and, unless V=1, prints one line.
Q := $(if $(filter 1,$(V)),,@)
silent := $(findstring s,$(firstword -$(MAKEFLAGS)))
say = $(if $(Q),$(if $(silent),:,printf '  %-8s%s\n' $1 $2),:)
step = @$(call writes,$2) && $(call say,$1,$@)

help:
	@:$(info $(help))

# ---- Tools ---------------------------------------------------------------------------------------

packages.boot := g++ g++-mipsel-linux-gnu libunicorn-dev xz-utils
packages.bench := $(packages.boot)
packages.test := $(packages.boot) libgtest-dev libgmock-dev binutils
packages.lint := $(packages.test) clang-format clang-tidy
packages := $(sort $(foreach goal,$(MAKECMDGOALS),$(packages.$(goal))))

# No package mends a prefix of the user's own, so try it before anything is installed.
own_toolchain:
ifneq ($(CROSS_COMPILE),$(debian_prefix))
	@{ $(CROSS_COMPILE)g++ $(machine_flags) -x c++ -E /dev/null && $(CROSS_COMPILE)ld --version && \
	  $(CROSS_COMPILE)nm --version && $(CROSS_COMPILE)objcopy --version; } >/dev/null 2>&1 || \
	  { echo "CROSS_COMPILE='$(CROSS_COMPILE)' names no working MIPS g++, ld, nm and objcopy" >&2; \
	    exit 1; }
endif

packages: own_toolchain
ifneq ($(packages),)
	$(Q)HOSTCXX='$(HOSTCXX)' CROSS_COMPILE='$(CROSS_COMPILE)' scripts/install-packages $(packages)
endif

require = command -v $1 >/dev/null || { echo "$1 not found: install the package $2" >&2; exit 1; }

compilers: packages
	@$(call require,$(CROSS_COMPILE)g++,g++-mipsel-linux-gnu)
	@$(call require,$(HOSTCXX),g++)

# ---- Compiling: for the board, for the host, and for the host under the sanitizers ---------------

common_flags := -std=c++20 -I. -Wall -Wextra -Wshadow -Wconversion -Werror
machine_flags := -march=mips32r2 -EL -mabi=32 -msoft-float -fno-pic -mno-abicalls -G0 -ffreestanding

target_flags := $(common_flags) $(machine_flags) -mtune=1004kc -Os
# A section for each variable and function, so that the link script can order and pack them.
target_flags += -fdata-sections -ffunction-sections
# Nothing among the strings but whole strings, each padded to a word and no further.
target_flags += -fno-jump-tables -fno-tree-switch-conversion -fno-merge-constants \
  -Wa,-no-pad-sections
# Nothing that needs a runtime or a trap handler.
target_flags += -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-stack-protector \
  -mno-check-zero-division

host_flags := $(common_flags) -O2
test_flags := $(common_flags) -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all

# Each of these lowers the count of "make bench". The decoder's branches follow its data, so
# guesses at them only mislead; and -Os alone schedules for the core only after allotting registers.
$(O)/target/lzma/decoder.cpp.o: private extra_flags := \
  -fno-guess-branch-probability -fno-tree-dominator-opts -fschedule-insns

compile.target = $(CROSS_COMPILE)g++ $(target_flags)
compile.host = $(HOSTCXX) $(host_flags)
compile.test = $(HOSTCXX) $(test_flags)

# $(call objects,KIND,SOURCES)
objects = $(patsubst %,$(O)/$1/%.o,$2)

# The file "command" changes only when the compiler or its flags do, and then all is rebuilt.
define compile_rules
$(O)/$1/command: FORCE | compilers
	@$$(call writes)
	@echo '$$(compile.$1)' | cmp -s - $$@ || echo '$$(compile.$1)' >$$@

$(O)/$1/%.o: % $(O)/$1/command Makefile
	$$(call step,CXX,$$(@:.o=.d))
	$(Q)$$(compile.$1) $$(extra_flags) -MMD -MP -c $$< -o $$@
endef
kinds := target host test
$(foreach kind,$(kinds),$(eval $(call compile_rules,$(kind))))

# By our sources' names, since O may hold another "*.d".
sources := $(wildcard boot/*.S $(addsuffix /*.cpp,boot lzma console image board tests tests/*))
-include $(wildcard $(foreach kind,$(kinds),$(sources:%=$(O)/$(kind)/%.d)))

# ---- The image -----------------------------------------------------------------------------------

lzma_sources := lzma/header.cpp lzma/decoder.cpp
format_sources := console/print.cpp console/number.cpp console/write.cpp
loader_sources := boot/startup.S boot/boot_main.cpp $(lzma_sources) $(format_sources) \
  console/uart.cpp
loader_objects := $(call objects,target,$(loader_sources))

# The demo gets an image of its own, so that it never takes the place of one that is to be flashed.
demo_stream := $(O)/demo/kernel.lzma
ifeq ($(PAYLOAD)$(filter image boot bench,$(MAKECMDGOALS)),boot)
  stream := $(demo_stream)
  out := $(O)/demo
else
  stream := $(PAYLOAD)
  out := $(O)
endif
products := $(out)/loader.bin $(out)/loader.elf

link = $(CROSS_COMPILE)ld -EL --fatal-warnings -T $(filter %.ld,$^) $(filter %.o,$^) -o $@
link_loader = $(link) --orphan-handling=error

# The loader linked without a payload. The build asks it for the layout's numbers, so that they
# stand in the link script alone.
bare_loader := $(O)/target/bare.elf
layout = 0x$$($(CROSS_COMPILE)nm $(bare_loader) | sed -n 's/^.*\(.\{8\}\) . $1$$/\1/p')

$(bare_loader): boot/loader.ld $(loader_objects)
	$(call step,LD)
	$(Q)$(link_loader)

# The image of an earlier payload must not outlive a refused one, or a later step that fails.
$(out)/link/payload: $(bare_loader) FORCE
	@$(call writes,$@.part)
	$(Q)scripts/stage-payload $(call quote,$(stream)) $@ $(call layout,image_size) \
	  $(call layout,image_size_limit) || { rm -f $(products); exit 1; }

$(out)/link/payload.o: boot/payload.S $(out)/link/payload $(bare_loader)
	$(call step,AS)
	$(Q)rm -f $(products)
	$(Q)$(compile.target) -DPAYLOAD_FILE='"$(out)/link/payload"' -c $< -o $@

$(out)/link/linked.elf: boot/loader.ld $(loader_objects) $(out)/link/payload.o
	$(call step,LD)
	$(Q)$(link_loader)

# Both products get their names only when they are whole.
$(out)/loader.bin: $(out)/link/linked.elf
	$(call step,OBJCOPY,$(out)/link/bin.part)
	$(Q)$(CROSS_COMPILE)objcopy -O binary -j .image $< $(out)/link/bin.part
	$(Q)mv $(out)/link/bin.part $@

$(out)/loader.elf: $(out)/loader.bin $(O)/host/wrap-elf
	$(call step,WRAP,$(out)/link/elf.part)
	$(Q)$(O)/host/wrap-elf $(call layout,load_address) $< $(out)/link/elf.part
	$(Q)mv $(out)/link/elf.part $@

$(O)/host/wrap-elf: $(call objects,host,image/main.cpp image/elf_file.cpp)
	$(call step,LD)
	$(Q)$(compile.host) $^ -o $@

image: $(products)

# ---- The emulated board --------------------------------------------------------------------------

board_sources := board/board.cpp board/firmware.cpp board/serial_port.cpp

$(O)/host/boot $(O)/host/bench: $(O)/host/%: $(call objects,host,board/%.cpp $(board_sources))
	$(call step,LD)
	$(Q)$(compile.host) $^ -lunicorn -o $@

$(O)/demo/kernel.elf: board/demo_kernel.ld $(call objects,target,board/demo_kernel.cpp) \
    $(bare_loader)
	$(call step,LD)
	$(Q)$(link) -Ttext=$(call layout,kernel_area_start)

$(demo_stream): $(O)/demo/kernel.elf
	$(call step,XZ,$(O)/demo/kernel.bin)
	$(Q)$(CROSS_COMPILE)objcopy -O binary -j .text $< $(O)/demo/kernel.bin
	$(Q)xz --format=lzma <$(O)/demo/kernel.bin >$@

$(O)/demo/link/payload: $(demo_stream)

boot: $(O)/host/boot $(out)/loader.elf
	$(Q)$^

bench: $(O)/host/bench $(out)/loader.elf
	$(Q)$^ $(out)/link/payload

# ---- Checks --------------------------------------------------------------------------------------

test_sources := $(filter tests/%,$(sources))
tested_sources := $(lzma_sources) $(format_sources) image/elf_file.cpp $(board_sources)

$(O)/test/run: $(call objects,test,$(test_sources) $(tested_sources))
	$(call step,LD)
	$(Q)$(compile.test) $^ -lgmock -lgtest_main -lgtest -lunicorn -pthread -o $@

test: $(O)/test/run
	$(Q)$<

# Code that only the board can run is judged as MIPS code, the rest as the host's.
cxx_sources := $(filter %.cpp,$(sources))
headers := $(wildcard $(addsuffix *.h,$(sort $(dir $(cxx_sources)))))
board_only_sources := boot/boot_main.cpp console/uart.cpp board/demo_kernel.cpp
tidy_goals := $(addprefix tidy/,$(cxx_sources))
.PHONY: $(tidy_goals)

# The sanitizers' header comes with g++, but not with clang-tidy.
tidy/tests/support/host_memory.cpp: tidy_flags = -idirafter $$($(HOSTCXX) -print-file-name=include)
$(addprefix tidy/,$(board_only_sources)): tidy_flags := --target=mipsel-linux-gnu $(machine_flags)
$(tidy_goals): tidy/%: packages
	@$(call say,TIDY,$*)
	$(Q)clang-tidy --quiet $* -- $(common_flags) $(tidy_flags) -fno-caret-diagnostics

lint: $(tidy_goals)
	$(Q)clang-format --dry-run --Werror $(cxx_sources) $(headers)

clean:
	$(Q)scripts/ledger clean $(O)
