// The files command: the handheld's file system by CE paths ("\Windows\StartUp", "/" also
// separates): list, copy out and in, remove, make folders.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "emulator.h"
#include "hostce/append_file.h"
#include "hostce/ce_paths.h"
#include "hostce/utf.h"

namespace fs = std::filesystem;

namespace emulator {

namespace {

// Lists, copies, removes and creates files on the handheld through ordinary host file calls. Each
// action first has Resolve turn the CE path into this pair: the host path goes to the file calls,
// the CE path to messages and JSON. Args.Done and the checks come before any change, so a refused
// command leaves the files alone. Failures are thrown as UsageError for a malformed path and
// CommandError for the rest.
struct DevicePath {
    std::string ce;  // as the device names it, with backslashes
    fs::path host;
};

DevicePath Resolve(const std::string& text) {
    std::string ce = text;
    std::replace(ce.begin(), ce.end(), '/', '\\');
    // The root is answered here and does not go through CePathToHost. Other paths do, after the
    // slashes are turned: "/Windows/StartUp" becomes "\Windows\StartUp".
    if (ce == "\\") return {ce, hostce::FileRoot()};
    auto host = hostce::CePathToHost(hostce::ToUtf16(ce));
    if (!host) throw UsageError("bad CE path '" + text + "' (absolute, like \\Windows\\StartUp)");
    return {ce, *host};
}

bool IsFolder(const fs::path& p) {
    // The error code overload makes a path that cannot be examined count as no folder instead of
    // throwing. Links are followed, so a link to a folder is a folder here.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool Exists(const fs::path& p) {
    // This follows links too: one whose target is gone counts as missing, which Remove has to
    // allow for.
    std::error_code ec;
    return fs::exists(p, ec);
}

Json EntryJson(const fs::directory_entry& e) {
    bool folder = IsFolder(e.path());
    std::error_code ec;
    auto size = folder ? 0 : fs::file_size(e.path(), ec);
    // The size is null for a folder and for a file whose size cannot be read, so a 0 means an
    // empty file.
    return Json()
        .Set("name", e.path().filename().string())
        .Set("kind", folder ? "folder" : "file")
        .Set("size", folder || ec ? Json() : Json(uint64_t(size)));
}

void List(Args& args, Report& report) {
    DevicePath path = Resolve(args.NextIfAny().value_or("\\"));
    args.Done();
    if (!Exists(path.host)) throw CommandError("no file or folder " + path.ce);
    std::vector<fs::directory_entry> entries;
    if (IsFolder(path.host)) {
        for (const auto& e : fs::directory_iterator(path.host)) entries.push_back(e);
        // A directory iterator gives entries in no set order; sorting by path keeps the listing
        // the same from run to run.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    } else {
        // A path to a file is listed as a single entry, in the same form as a folder's contents.
        entries.emplace_back(path.host);
    }
    Json list = Json::MakeArray();
    for (const auto& e : entries) {
        Json entry = EntryJson(e);
        report.Line(entry["kind"].AsString() == "folder" ? entry["name"].AsString() + "\\"
                                                          : entry["name"].AsString() + "  " +
                                                                std::to_string(entry["size"].AsInt()) + " bytes");
        list.Push(std::move(entry));
    }
    report.Set("path", path.ce);
    report.Set("entries", std::move(list));
}

void Get(Args& args, Report& report) {
    DevicePath path = Resolve(args.Next("CE path of a file"));
    auto to = args.NextIfAny();
    args.Done();
    if (!Exists(path.host) || IsFolder(path.host)) throw CommandError("no file " + path.ce);
    std::string content = hostce::ReadWholeFile(path.host);
    report.Set("path", path.ce);
    report.Set("size", content.size());
    if (to) {
        std::ofstream out(*to, std::ios::binary | std::ios::trunc);
        // Writing to a stream that failed to open fails as well, so this one test also covers a
        // host path that cannot be opened.
        if (!out.write(content.data(), std::streamsize(content.size())))
            throw CommandError("cannot write " + *to);
        report.Set("to", fs::absolute(*to).string());
        report.Line(path.ce + " (" + std::to_string(content.size()) + " bytes) copied to " + *to);
        return;
    }
    // Content counts as text if it has no zero byte and comes back unchanged from UTF-16. Other
    // files would be garbled on the terminal and in the JSON, so they need a host file as their
    // destination.
    if (content.find('\0') != std::string::npos || hostce::ToUtf8(hostce::ToUtf16(content)) != content)
        throw CommandError(path.ce + " is not text: give a host file to copy it to");
    report.Set("content", content);
    report.Line(content);
}

void Put(Args& args, Report& report) {
    std::string from = args.Next("host file");
    DevicePath path = Resolve(args.Next("CE path of the file"));
    args.Done();
    if (!Exists(from) || IsFolder(from)) throw CommandError("no host file " + from);
    if (IsFolder(path.host)) throw CommandError(path.ce + " is a folder");
    // Parent folders are not made on the way: mkdir has to come first. Like the checks above, this
    // one runs before the old file is removed.
    if (!IsFolder(path.host.parent_path())) throw CommandError("no folder for " + path.ce);
    std::error_code ec;
    // A new file in its place: a program the handheld links to stays as it is.
    fs::remove(path.host, ec);
    if (!fs::copy_file(from, path.host, ec)) throw CommandError("cannot copy " + from + " to " + path.ce);
    report.Set("path", path.ce);
    report.Set("from", fs::absolute(from).string());
    report.Set("size", uint64_t(fs::file_size(path.host)));
    report.Line(from + " copied to " + path.ce);
}

void Remove(Args& args, Report& report) {
    DevicePath path = Resolve(args.Next("CE path"));
    args.Done();
    // A link whose target is gone does not exist for Exists, yet it can still be removed, hence
    // the second test.
    if (!Exists(path.host) && !fs::is_symlink(path.host)) throw CommandError("no file or folder " + path.ce);
    // A link to a folder is treated as a file: the link goes, and the folder it points to keeps
    // its contents.
    bool folder = IsFolder(path.host) && !fs::is_symlink(path.host);
    if (folder && !fs::is_empty(path.host)) throw CommandError("the folder " + path.ce + " is not empty");
    std::error_code ec;
    if (!fs::remove(path.host, ec)) throw CommandError("cannot remove " + path.ce);
    report.Set("path", path.ce);
    report.Set("kind", folder ? "folder" : "file");
    report.Line("removed " + path.ce);
}

void MakeFolder(Args& args, Report& report) {
    DevicePath path = Resolve(args.Next("CE path of the folder"));
    args.Done();
    if (Exists(path.host)) throw CommandError(path.ce + " exists already");
    if (!IsFolder(path.host.parent_path())) throw CommandError("no folder for " + path.ce);
    std::error_code ec;
    // create_directory makes one level only. It also returns false if the folder has appeared
    // since the check above, and that is reported as a failure too.
    if (!fs::create_directory(path.host, ec)) throw CommandError("cannot make " + path.ce);
    report.Set("path", path.ce);
    report.Line("made the folder " + path.ce);
}

}  // namespace

constexpr Action kFilesActionList[] = {
    {"ls", "[PATH]", List},
    {"get", "PATH [FILE]", Get},
    {"put", "FILE PATH", Put},
    {"rm", "PATH", Remove},
    {"mkdir", "PATH", MakeFolder},
};
const ActionTable kFilesActions{kFilesActionList, "action", "files action", nullptr, true};

}  // namespace emulator
