// Files and commands. Tests run in the project's top folder.
#pragma once

#include <string>
#include <vector>

// A path in a folder of this run's own, which goes when the run ends.
std::string scratch(const std::string& name);

std::string read_file(const std::string& path);

// Returns `path`.
std::string write_file(const std::string& path, const std::string& bytes);

struct command_result {
  int status;
  std::string output;
  std::string errors;
};

// No shell gets to interpret the words.
command_result run_command(const std::vector<std::string>& words);

// Returns the output, and throws unless the command succeeds without a complaint.
std::string output_of(const std::vector<std::string>& words);

// The words for a quiet `make`, which takes no options from the one that runs the tests.
std::vector<std::string> make(const std::vector<std::string>& arguments);
