// The emulator's command line and output: the words of one subcommand, and the report it
// makes (plain text for people, printed as it goes; or one JSON document for scripts).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "json.h"

namespace emulator {

// Bad input (unknown command, malformed number, missing argument): exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The command could not do what was asked (no running program, a program that failed): 1.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The words after the subcommand's name.
class Args {
public:
    explicit Args(std::vector<std::string> words) : words_(std::move(words)) {}
    // The next positional word; UsageError naming `what` when there is none.
    std::string Next(const char* what);
    std::optional<std::string> NextIfAny();
    // Removes "--name VALUE" wherever it stands and returns VALUE.
    std::optional<std::string> Option(const std::string& name);
    // Removes a "--name" switch; whether it was there.
    bool Flag(const std::string& name);
    // UsageError when words are left over.
    void Done() const;

private:
    std::vector<std::string> words_;
    size_t next_ = 0;
};

uint32_t ParseUnsigned(const std::string& text, const char* what);
double ParseDouble(const std::string& text, const char* what);
// Bytes from hexadecimal text ("6D", "0c 00 00 00"), spaces allowed.
std::vector<uint8_t> ParseHexBytes(const std::string& text);

// What one command reports. In text mode each line is printed at once; in JSON mode the
// document is printed by Finish.
class Report {
public:
    Report(std::string command, bool json);
    bool json() const { return json_; }
    void Line(const std::string& text);
    // The JSON document's member (created on first use).
    void Set(const std::string& key, Json value);
    Json& Data() { return data_; }
    // The JSON document with "ok" and, on failure, "error".
    Json Document(const std::string& error = "") const;
    // Prints the document; text mode prints errors to standard error.
    void Finish(const std::string& error = "");

private:
    std::string command_;
    bool json_;
    Json data_;
};

// Printable form of device text: control characters as escapes (\r, \n, \t, \0, \xNN), a
// backslash doubled so that it is told apart from them, a quote escaped.
std::string Visible(const std::u16string& text);
// A CE path, registry string or box text as every command writes it: in quotes, backslashes
// single, a quote escaped (\"), control characters as Visible writes them.
std::string Quoted(const std::u16string& text);

}  // namespace emulator
