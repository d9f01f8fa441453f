/*
 * Runs commands through the shell and keeps their files in a temporary folder. run_command() sends
 * both output streams to files there and reads them back, output_of() turns failures into
 * exceptions, and make() only puts together the words for such a call.
 */
#include "tests/support/shell.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

struct scratch_folder {
  std::string path = std::filesystem::temp_directory_path() / "tests-XXXXXX";

  scratch_folder() {
    // mkdtemp() writes the folder's final name over the X's in `path`.
    if (mkdtemp(path.data()) == nullptr) {
      throw std::runtime_error("cannot create " + path);
    }
  }
  ~scratch_folder() {
    // With an error code, remove_all() reports a failed removal without throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string quoted(const std::string& word) {
  std::string text = "'";
  for (const char byte : word) {
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped one and opens
    // them again: it's becomes 'it'\''s'.
    text += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
  }
  return text + "' ";
}

}  // namespace

std::string scratch(const std::string& name) {
  // Created at the first call and removed when the program exits, so all paths share one folder.
  static const scratch_folder folder;
  return folder.path + "/" + name;
}

std::string read_file(const std::string& path) {
  const std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string write_file(const std::string& path, const std::string& bytes) {
  // The flush brings a write error to light here, before the path is handed on.
  if (!(std::ofstream(path, std::ios::binary) << bytes << std::flush)) {
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}

command_result run_command(const std::vector<std::string>& words) {
  // Every call reuses these two files, so calls must not overlap.
  const std::string output = scratch("output");
  const std::string errors = scratch("errors");
  std::string line;
  for (const std::string& word : words) {
    line += quoted(word);
  }
  line += "</dev/null >" + quoted(output) + "2>" + quoted(errors);
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(output), read_file(errors)};
}

std::string output_of(const std::vector<std::string>& words) {
  const command_result result = run_command(words);
  // Any text on the error output counts as a failure, even if the exit status is 0.
  if (result.status != 0 || !result.errors.empty()) {
    throw std::runtime_error(words.front() + " failed: " + result.errors);
  }
  return result.output;
}

std::vector<std::string> make(const std::vector<std::string>& arguments) {
  // Removes what a surrounding make would hand down, so that the inner build does not depend on
  // how the tests were started.
  std::vector<std::string> words = {"env", "-uMAKEFLAGS", "-uMAKELEVEL", "-uV", "make", "-sj8"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}
