/*
 * Boots an image in Unicorn and turns the way it ended into a report. Building a `machine` lays
 * out memory, sets the processor up and installs hooks. `run` then starts the processor, and the
 * hooks do the rest: they count instructions, serve the serial port, record cache operations and
 * end the run through `stop`, which leaves the cause in `how_` and `reason_`. What is observed
 * gathers in `now_`, which moves into the report. With a kernel budget the processor is started a
 * second time, and the report carries a copy taken before that.
 */
#include "board/board.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

namespace board {
namespace {

constexpr uint32_t word_size = 4;
constexpr uint32_t stale_register = 0xFDFDFDFD;  // as an address, it faults
// The low two bits, 1, choose the primary data cache, and the three above them, 5, the operation.
constexpr uint32_t hit_writeback_inv_d = 0x15;

// A loader's code lies in an image's first few KiB; the rest is payload.
constexpr size_t max_code_bytes = 8 << 10;

// The few MIPS32 instructions that the board has to recognise.
struct instruction {
  uint32_t word;

  // The major opcode is the top six bits. 0x2F is `cache`, and `ll`, `sc` and the coprocessors'
  // loads and stores lie above it, so they do not count.
  bool is_load_or_store() const {
    return word >> 26 >= 0x20 && word >> 26 < 0x2F;
  }
  bool is_cache() const {
    return word >> 26 == 0x2F;
  }
  // The mask leaves out rt and rd, so any register pair matches, but only with select 0.
  bool is_mtc0() const {
    return (word & 0xFFE007FF) == 0x40800000;
  }
  bool is_sync() const {
    return word == 0x0000000F;
  }
  bool is_ehb() const {
    return word == 0x000000C0;
  }
  // A `jr` through any register with the top hint bit, 0x400, set. A plain `jr` lacks it and does
  // not match.
  bool is_jr_hb() const {
    return (word & 0xFC1FFFFF) == 0x00000408;
  }
  // This is `beq $0, $0, -1`. The offset counts words from the delay slot, so at 0x80001000 it
  // leads to 0x80001004 - 4, the branch itself.
  bool branches_to_itself() const {
    return word == 0x1000FFFF;
  }

  uint32_t rs() const {
    return word >> 21 & 31;
  }
  uint32_t rt() const {
    return word >> 16 & 31;
  }
  uint32_t rd() const {
    return word >> 11 & 31;
  }
  // Sign-extended, so that adding it wraps round to a subtraction: 0xFFF0 becomes 0xFFFFFFF0,
  // which is -16.
  uint32_t offset() const {
    return static_cast<uint32_t>(static_cast<int16_t>(word));
  }
};

// A tail of fewer than four bytes leaves the upper ones zero, and an offset at the very end gives
// 0, a `nop`. Beyond the end `substr` throws.
instruction instruction_in(std::string_view bytes, size_t offset) {
  instruction found{};
  bytes.substr(offset).copy(reinterpret_cast<char*>(&found.word), word_size);
  return found;
}

std::string hex(uint64_t address) {
  std::ostringstream text;
  text << "0x" << std::hex << std::setfill('0') << std::setw(8) << static_cast<uint32_t>(address);
  return text.str();
}

void check(uc_err error) {
  if (error != UC_ERR_OK) {
    throw std::runtime_error(std::string("the emulator failed: ") + uc_strerror(error));
  }
}

// Turns a member function into the kind of callback that Unicorn takes.
template <auto member>
struct callback;

// The parameters are deduced from the member, so they must be just what Unicorn passes between the
// engine and the user pointer. The compiler cannot check that for hooks, since `hook` casts the
// function to `void*`.
template <typename Machine, typename Result, typename... Arguments,
          Result (Machine::*member)(Arguments...)>
struct callback<member> {
  static Result call(uc_engine* /*cpu*/, Arguments... arguments, void* self) {
    return (static_cast<Machine*>(self)->*member)(arguments...);
  }
};

// Keeps references to the image and the options, so both must outlive it. Unicorn holds its
// address, so it must stay where it was built.
class machine {
 public:
  machine(const loadable_image& image, const setup& options)
      : image_(image),
        options_(options),
        kernel_entry_(options.kernel_entry.value_or(image.address)),
        budget_(options.loader_budget) {
    // Unicorn works on this very buffer, so it must be filled before `power_up` maps it, and the
    // string must not reallocate afterwards.
    now_.memory = prepare_memory(image);
    now_.port = serial_port(options.terminal);
    power_up();
    attach_probes();
  }

  report run() {
    execute(image_.entry);
    // This and the count of lines must come before the kernel runs on, as it changes the registers
    // and the memory that they look at.
    read_registers();
    count_changed_lines();
    switch (how_) {
      case ending::kernel_entered:
        return run_kernel();
      case ending::loader_halted:
        return failure("loader halted");
      case ending::processor_fault:
        return failure("processor fault");
      default:
        return failure("instruction budget used up");
    }
  }

 private:
  void execute(uint32_t entry) {
    // `stop` keeps the first reason it gets, so one left from the loader's run would hide the
    // kernel's.
    reason_.clear();
    // No instruction can start at UINT32_MAX, which is not a multiple of four, and the zeros set
    // no limit of time or count. So only a hook, an error or a wait ends this.
    const uc_err error = uc_emu_start(cpu_.get(), entry, /*until=*/UINT32_MAX, 0, 0);
    // If none of our hooks has stopped it. It stops without an error to wait for an interrupt.
    stop(ending::processor_fault,
         error == UC_ERR_OK ? "waits for an interrupt" : std::string("met ") + uc_strerror(error));
  }

  report failure(const std::string& title) {
    return {how_, title + ": the loader " + reason_ + ".", std::move(now_)};
  }

  report run_kernel() {
    if (now_.bytes_at(kernel_entry_, image_.bytes.size()) == image_.bytes) {
      return {ending::nothing_unpacked,
              "nothing was unpacked, so the loader jumped into itself. Is the payload not "
              "compressed, or was the kernel's file empty?",
              std::move(now_)};
    }
    const std::string summary =
        "kernel entered after " + std::to_string(now_.instructions) + " instructions";
    if (options_.kernel_budget == 0) {
      return {ending::kernel_entered, summary + ".", std::move(now_)};
    }

    // A copy and not a move, although it is 128 MiB: the kernel goes on writing to the buffer in
    // `now_`, which Unicorn has mapped.
    snapshot hand_off = now_;
    // Without this `on_block` would take the kernel's first block for the hand-off again and stop
    // at once.
    in_kernel_ = true;
    budget_ = now_.instructions + options_.kernel_budget;
    // Unicorn 2.1 would go on running its translation of the code that the kernel has replaced.
    check(uc_ctl_remove_cache(cpu_.get(), uint64_t{kernel_entry_},
                              uint64_t{kernel_entry_} + max_code_bytes));
    execute(kernel_entry_);
    // `block_size_` is that of the last block begun. If the first block has 3 instructions and
    // faults, 3 <= 3 holds; after a second one of 5 the count is 8, and 8 > 5.
    if (how_ == ending::processor_fault &&
        now_.instructions - hand_off.instructions <= block_size_ / word_size) {
      return {ending::kernel_is_no_code,
              "the kernel faulted at its very entry: it " + reason_ +
                  ". Was vmlinux compressed without objcopy -O binary?",
              std::move(hand_off)};
    }
    return {ending::kernel_entered,
            summary + "; then it " + reason_ + ". The board models no more.", std::move(hand_off)};
  }

  void power_up() {
    uc_engine* cpu = nullptr;
    check(uc_open(UC_ARCH_MIPS, UC_MODE_MIPS32, &cpu));
    // Owned from here on, so that the engine is closed even if a check below throws.
    cpu_.reset(cpu);
    // Must precede the mappings and registers, since the first use of the engine settles its
    // model.
    check(uc_ctl_set_cpu_model(cpu, UC_CPU_MIPS32_24KC));
    check(uc_mem_map_ptr(cpu, 0, memory_size, UC_PROT_ALL, now_.memory.data()));
    check(uc_mmio_map(cpu, device_page, device_page_size, callback<&machine::read_device>::call,
                      this, callback<&machine::write_device>::call, this));

    // Register 0 is left out, being wired to zero. The loop covers a0 to a3 too, so the argument
    // words have to be written after it.
    for (int name = UC_MIPS_REG_1; name <= UC_MIPS_REG_31; ++name) {
      set_register(name, stale_register);
    }
    int name = UC_MIPS_REG_A0;
    for (const uint32_t word : options_.arguments) {
      set_register(name++, word);
    }
    set_register(UC_MIPS_REG_CP0_STATUS, options_.status);
  }

  // A hook on every instruction would be slow, so only those of interest get one.
  void attach_probes() {
    hook<&machine::on_block>(UC_HOOK_BLOCK);
    hook<&machine::on_exception>(UC_HOOK_INTR);
    hook<&machine::on_unmapped>(UC_HOOK_MEM_UNMAPPED);
    if (options_.measure) {
      hook<&machine::on_store>(UC_HOOK_MEM_WRITE);
    }
    for (size_t at = 0; at < std::min(max_code_bytes, image_.bytes.size()); at += word_size) {
      const instruction found = instruction_in(image_.bytes, at);
      // `on_operation` takes whatever is neither `cache`, `mtc0`, `jr.hb` nor `sync` for an `ehb`,
      // so a new kind needs a case there as well. A payload word that happens to match gets a hook
      // too, which fires only if that word is run.
      if (found.is_cache() || found.is_mtc0() || found.is_sync() || found.is_ehb() ||
          found.is_jr_hb()) {
        for (const uint32_t copy : options_.traced_copies) {
          hook<&machine::on_operation>(UC_HOOK_CODE, copy + at, copy + at);
        }
      }
    }
  }

  // To Unicorn a range that ends before it begins means everywhere.
  template <auto member>
  void hook(int type, uint64_t first = 1, uint64_t last = 0) {
    uc_hook handle = 0;
    check(uc_hook_add(cpu_.get(), &handle, type, reinterpret_cast<void*>(callback<member>::call),
                      this, first, last));
  }

  // Unicorn's versions differ in how wide they take a register to be, so give it room.
  uint32_t get_register(uint32_t name) {
    // Starts at zero, so that the upper half is defined even if Unicorn writes only four bytes.
    uint64_t value = 0;
    uc_reg_read(cpu_.get(), static_cast<int>(name), &value);
    return static_cast<uint32_t>(value);
  }

  void set_register(int name, uint64_t value) {
    check(uc_reg_write(cpu_.get(), name, &value));
  }

  void read_registers() {
    uint32_t name = UC_MIPS_REG_A0;
    for (uint32_t& word : now_.arguments) {
      word = get_register(name++);
    }
    now_.stack_pointer = get_register(UC_MIPS_REG_SP);
    now_.status = get_register(UC_MIPS_REG_CP0_STATUS);
  }

  instruction instruction_at(uint64_t address) const {
    const uint32_t offset = physical(static_cast<uint32_t>(address));
    // An address outside memory is cut to its end and reads as 0, a `nop`; otherwise `substr`
    // would throw in the middle of a callback.
    return instruction_in(now_.memory, std::min(offset, memory_size));
  }

  // Where a load, store or cache operation would reach, with the registers as they are now.
  uint32_t target_of(instruction found) {
    return get_register(UC_MIPS_REG_0 + found.rs()) + found.offset();
  }

  // The first reason counts.
  void stop(ending how, const std::string& reason) {
    // An empty `reason_` means that nothing has ended this run yet, so callers must pass some
    // text.
    if (reason_.empty()) {
      how_ = how;
      reason_ = reason;
    }
    uc_emu_stop(cpu_.get());
  }

  // Called before each straight run of instructions, which ends with a branch's delay slot.
  void on_block(uint64_t address, uint32_t size) {
    // The kernel's entry may be the image's own first byte. The count is still 0 when the loader
    // starts there, so only a later arrival is the hand-off.
    if (address == kernel_entry_ && now_.instructions != 0 && !in_kernel_) {
      stop(ending::kernel_entered, "entered the kernel");
      return;
    }
    // Tested between blocks only, so a run can overshoot: with a budget of 100 and 98 counted, a
    // block of 6 still runs and makes it 104.
    if (now_.instructions >= budget_) {
      stop(ending::budget_used_up, "was still running at " + hex(address));
      return;
    }
    // No device here interrupts, so a branch to itself that has been taken is taken for ever.
    if (address == block_ && size == 2 * word_size &&
        instruction_at(address).branches_to_itself()) {
      stop(ending::loader_halted, "stopped in an endless loop at " + hex(address));
      return;
    }
    // Must follow the tests above, which need the block before this one.
    block_ = address;
    block_size_ = size;
    // Counted in full before it runs, so a block of 20 bytes adds 5 even if its second instruction
    // faults.
    now_.instructions += size / word_size;
    if (options_.measure) {
      follow_stack();
    }
  }

  void follow_stack() {
    const uint32_t sp = get_register(UC_MIPS_REG_SP);
    // Until the loader sets up a stack, the register holds the power-up value, which would spoil
    // both marks.
    if (sp != stale_register) {
      if (now_.first_stack_pointer == 0) {
        now_.first_stack_pointer = sp;
      }
      now_.lowest_stack_pointer = std::min(now_.lowest_stack_pointer, sp);
    }
  }

  void on_store(uc_mem_type /*type*/, uint64_t address, int size, int64_t /*value*/) {
    // Only a store at the next expected byte counts. With the entry at 0x80001000 and 5 bytes
    // counted, that is physical 0x1005; a store anywhere else, or to an earlier byte again, adds
    // nothing.
    if (physical(static_cast<uint32_t>(address)) == physical(kernel_entry_) + now_.kernel_bytes) {
      now_.kernel_bytes += static_cast<uint32_t>(size);
    }
  }

  void on_operation(uint64_t address, uint32_t /*size*/) {
    const instruction found = instruction_at(address);
    if (found.is_cache()) {
      const uint32_t target = target_of(found);
      now_.operations.push_back({operation::cache, found.rt(), target});
      if (found.rt() == hit_writeback_inv_d && physical(target) < memory_size) {
        const uint32_t line = physical(target) & ~(cache_line_size - 1);
        // A copy of the line as it is now. A later write-back of the same line replaces it, so
        // only changes after the last one are counted.
        written_back_[line] = now_.bytes_at(line, cache_line_size);
      }
    } else if (found.is_mtc0()) {
      const uint32_t word = get_register(UC_MIPS_REG_0 + found.rt());
      now_.operations.push_back({operation::write_cp0, found.rd(), word});
    } else if (found.is_jr_hb()) {
      now_.operations.push_back({operation::jr_hb});
    } else {
      now_.operations.push_back({found.is_sync() ? operation::sync : operation::ehb});
    }
  }

  void count_changed_lines() {
    for (const auto& [line, bytes] : written_back_) {
      if (now_.bytes_at(line, cache_line_size) != bytes) {
        ++now_.lines_changed_after_write_back;
      }
    }
  }

  void on_exception(uint32_t /*number*/) {
    stop(ending::processor_fault, "took an exception in the code from " + hex(block_) + " on");
  }

  bool on_unmapped(uc_mem_type /*type*/, uint64_t address, int /*size*/, int64_t /*value*/) {
    stop(ending::processor_fault, "reached for " + hex(address) + ", where there is nothing");
    // False tells Unicorn that the access stays unserved, so it gives up with an error. `execute`
    // then calls `stop` too, but this reason came first.
    return false;
  }

  // Unicorn tells a device neither the window nor the instruction, so look through the block for a
  // load or store that leads there.
  bool reached_through_kseg1(uint64_t offset) {
    for (uint64_t at = block_; at < block_ + block_size_; at += word_size) {
      const instruction found = instruction_at(at);
      // For the status register that is 0xBE000C14. The same register through kseg0, at
      // 0x9E000C14, does not match and counts as stray.
      if (found.is_load_or_store() && target_of(found) == kseg1 + device_page + offset) {
        return true;
      }
    }
    return false;
  }

  // Only counts, and the access is served all the same. Each direction has one proper register, so
  // even reading the chip's name is a stray access.
  void check_access(uint64_t offset, unsigned size, uint32_t proper_offset) {
    if (offset != proper_offset || size != word_size || !reached_through_kseg1(offset)) {
      ++now_.stray_device_accesses;
    }
  }

  uint64_t read_device(uint64_t offset, unsigned size) {
    check_access(offset, size, serial_status);
    if (now_.port.polled_in_vain()) {
      // The run is ending, but the read that is under way still needs an answer, so this goes on.
      stop(ending::loader_halted, "kept waiting for an idle serial port at " + hex(block_));
    }
    if (offset == serial_status) {
      return now_.port.read_status();
    }
    return offset < sizeof chip_name ? chip_name[offset / word_size] : 0;
  }

  void write_device(uint64_t offset, unsigned size, uint64_t value) {
    check_access(offset, size, serial_transmit);
    if (offset == serial_transmit) {
      now_.port.transmit(static_cast<uint8_t>(value));
    }
  }

  const loadable_image& image_;
  const setup& options_;
  const uint32_t kernel_entry_;
  // Compared with the total in `now_.instructions`, so for the kernel it includes what the loader
  // has used.
  uint64_t budget_;
  uint64_t block_ = 0;
  uint32_t block_size_ = 0;
  std::unordered_map<uint32_t, std::string> written_back_;  // each line as it was then

  snapshot now_;
  bool in_kernel_ = false;
  // Means something only once `reason_` is set.
  ending how_ = ending::processor_fault;
  std::string reason_;

  // Last, so that it goes before the memory that it has mapped.
  std::unique_ptr<uc_engine, decltype(&uc_close)> cpu_{nullptr, uc_close};
};

}  // namespace

// A loader that fails is described in the report; an exception means that a call to Unicorn
// failed.
report run(const loadable_image& image, const setup& options) {
  return machine(image, options).run();
}

}  // namespace board
