// Second-level actions: the word after a command's name chooses a row of its table.
#include "emulator.h"

namespace emulator {

namespace {

// "add, remove, clear or list"
std::string NameList(const ActionTable& table) {
    std::string list;
    for (size_t i = 0; i < table.actions.size(); ++i) {
        // The separator goes before each name but the first, and " or " before the last, so two
        // names read "add or list" and a single name stands alone.
        if (i) list += i + 1 == table.actions.size() ? " or " : ", ";
        list += table.actions[i].name;
    }
    return list;
}

}  // namespace

void RunAction(const ActionTable& table, Args& args, Report& report) {
    auto word = args.NextIfAny();
    // Tested before the throw below, so a table with a default action accepts a missing word.
    if (!word && table.without) return table.without(args, report);
    if (!word) throw UsageError(std::string("missing ") + table.missing + " (" + NameList(table) + ")");
    // Recorded before the lookup, so the report holds the word even when no row matches it.
    if (table.reported) report.Set("action", *word);
    for (const Action& action : table.actions)
        if (*word == action.name) return action.run(args, report);
    throw UsageError("unknown " + std::string(table.unknown) + " '" + *word + "' (" + NameList(table) + ")");
}

std::string ActionSynopsis(const char* command, const ActionTable& table) {
    std::string synopsis;
    for (const Action& action : table.actions) {
        if (!synopsis.empty()) synopsis += " | ";
        synopsis += action.name;
        // `arguments` is dereferenced here, so a row without arguments needs an empty string, not
        // null.
        if (*action.arguments) synopsis += std::string(" ") + action.arguments;
    }
    // Brackets mark the action word as optional, as in "tag [add TAG | list]".
    return std::string(command) + (table.without ? " [" + synopsis + "]" : " " + synopsis);
}

void Perform(const Command& command, Args& args, Report& report) {
    if (command.actions) return RunAction(*command.actions, args, report);
    command.run(args, report);
}

}  // namespace emulator
