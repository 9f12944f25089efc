// The mrxt command: `convert` runs the filter safely on intermediate files,
// `dump` shows what a document file holds, and the others stand around them
// (see each one's help). Every command registers itself in
// the list below; help, the nearest-name hint for a mistyped command, the man
// pages and the bash completion are all made from the parser's list.
#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>

#include "commands.h"
#include "exit_codes.h"
#include "help.h"
#include "mrxt/mrxt.h"
#include "notation_commands.h"
#include "preview_command.h"

namespace {

using namespace mrxt::cli;

struct Command {
    CLI::App* parser;
    std::function<int()> run;
};

std::string commandList(const std::vector<Command>& commands) {
    std::string list;
    for (const Command& c : commands) list += (list.empty() ? "" : ", ") + c.parser->get_name();
    return list;
}

// A usage error may repeat what was typed: its control bytes are shown as
// \xHH, so that the message stays one line and no escape sequence reaches
// the terminal.
int usage(const std::string& cause, const std::string& helpCommand) {
    std::string shown;
    for (unsigned char c : cause) {
        if (c >= 32 && c != 127) {
            shown += static_cast<char>(c);
            continue;
        }
        static const char digits[] = "0123456789ABCDEF";
        shown += "\\x";
        shown += digits[c >> 4];
        shown += digits[c & 15];
    }
    std::cerr << "mrxt: " << shown << " (see " << helpCommand << ")\n";
    return kExitUsage;
}

// "a, b and c"
std::string spokenList(const std::vector<std::string>& names, const char* last) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == names.size() ? std::string(" ") + last + " " : ", ") + names[i];
    }
    return list;
}

// A name that is no command (of the whole command, or of `parent`).
int unknownCommand(const std::string& given, std::vector<std::string> names, const std::string& parent) {
    std::string nearest = nearestName(given, names);
    std::string cause = "'" + given + "' is not a command" + (parent.empty() ? "" : " of " + parent) + "; ";
    cause += nearest.empty() ? "the commands are " + spokenList(names, "and") : "did you mean '" + nearest + "'?";
    return usage(cause, parent.empty() ? "mrxt --help" : "mrxt " + parent + " --help");
}

int unknownCommand(const std::string& given, const std::vector<Command>& commands) {
    std::vector<std::string> names;
    for (const Command& c : commands) names.push_back(c.parser->get_name());
    names.emplace_back("help");
    return unknownCommand(given, names, "");
}

std::vector<std::string> commandsOf(const CLI::App* parent) {
    std::vector<std::string> names;
    for (const CLI::App* sub : parent->get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); })) {
        names.push_back(sub->get_name());
    }
    return names;
}

int writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "mrxt: " << path << ": cannot write\n";
        return kExitCannotCreate;
    }
    return kExitOk;
}

// The build writes the man pages and the completion script with the command
// it has just built, so that they always tell what this command does.
int writeDocumentation(const CLI::App& app, const std::vector<Command>& commands, const std::string& manDir,
                       const std::string& completion) {
    if (!manDir.empty()) {
        int status = writeFile(manDir + "/mrxt.1", manPage(app, nullptr, mrxt_version()));
        for (const Command& c : commands) {
            if (status != kExitOk) break;
            status = writeFile(manDir + "/mrxt-" + c.parser->get_name() + ".1", manPage(app, c.parser, mrxt_version()));
        }
        if (status != kExitOk) return status;
    }
    return completion.empty() ? kExitOk : writeFile(completion, bashCompletion(app));
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // A run of the filter frees its blocks when it ends; in a worker thread's
    // arena that would hand the top of the heap back to the kernel after
    // every conversion, and each such return stops every processor that runs
    // another worker to flush its address translations. The memory stays
    // with the process instead, which ends after the batch. A worker's arena
    // is made with room for several runs at once: growing it a little at a
    // time takes the process's lock of its address space every time, which
    // stops every other worker that touches a page it has not used yet.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_TOP_PAD, 1 << 20);
#endif
    CLI::App app{"converts intermediate document streams into word processor document files", "mrxt"};
    app.formatter(fittedFormatter(textWidth(STDOUT_FILENO)));
    // The version is the library's own, as any program linked with it sees it.
    app.set_version_flag("-V,--version", std::string("mrxt ") + mrxt_version());
    app.require_subcommand(0, 1);
    app.footer(
        "Run mrxt COMMAND --help (or mrxt help COMMAND) for the options of a command.\n\n"
        "Examples:\n"
        "  mrxt convert letter.mrx -o letter.doc\n"
        "  mrxt convert --outdir docs/ a.mrx b.mrx c.mrx\n"
        "  mrxt dump letter.doc\n\n"
        "Environment:\n"
        "TMPDIR is where standard input and other inputs that are not regular files are copied (default /tmp). "
        "TERM=dumb draws no progress bar. COLUMNS gives the width of the help and of the progress bar where "
        "the terminal tells none.");
    std::string manDir, completionFile;
    app.add_option("--write-man-pages", manDir)->group("");
    app.add_option("--write-bash-completion", completionFile)->group("");

    // A new command: its arguments here, its parser and run in this list.
    ConvertArgs convertArgs;
    DumpArgs dumpArgs;
    PreviewArgs previewArgs;
    NotationArgs notationArgs;
    std::vector<Command> commands;
    CLI::App* convert = addConvertCommand(app, convertArgs);
    commands.push_back({convert, [&] { return runConvertCommand(convertArgs); }});
    commands.push_back({addDumpCommand(app, dumpArgs), [&] { return runDumpCommand(dumpArgs); }});
    commands.push_back({addPreviewCommand(app, previewArgs), [&] { return runPreviewCommand(previewArgs); }});
    addNotationCommands(app, notationArgs);
    for (CLI::App* notation : {notationArgs.stream, notationArgs.check, notationArgs.commands}) {
        commands.push_back({notation, [&] { return runNotationCommands(notationArgs); }});
    }

    auto find = [&](const std::string& name) -> const Command* {
        for (const Command& c : commands) {
            if (c.parser->get_name() == name) return &c;
        }
        return nullptr;
    };
    if (argc > 1 && argv[1][0] != '-') {
        const std::string first = argv[1];
        if (first == "help") {
            if (argc > 3) return usage("help takes one command at most", "mrxt --help");
            if (argc == 2) {
                std::cout << app.help();
                return kExitOk;
            }
            const Command* command = find(argv[2]);
            if (command == nullptr) return unknownCommand(argv[2], commands);
            std::cout << command->parser->help(app.get_name());
            return kExitOk;
        }
        const Command* command = find(first);
        if (command == nullptr) return unknownCommand(first, commands);
        // A command made of commands (stream decode|encode) takes one of them first.
        std::vector<std::string> nested = commandsOf(command->parser);
        if (!nested.empty()) {
            if (argc == 2) {
                return usage(first + " needs a command: " + spokenList(nested, "or"), "mrxt " + first + " --help");
            }
            if (argv[2][0] != '-' && std::find(nested.begin(), nested.end(), argv[2]) == nested.end()) {
                return unknownCommand(argv[2], nested, first);
            }
        }
    }

    std::vector<std::string> commandNames;
    for (const Command& c : commands) commandNames.push_back(c.parser->get_name());
    ParserArguments prepared;
    prepareArguments(argc, argv, commandNames, prepared);
    const Command* named = argc > 1 ? find(argv[1]) : nullptr;
    std::string helpCommand = named != nullptr ? "mrxt " + named->parser->get_name() + " --help" : "mrxt --help";
    if (named != nullptr && argc > 2) {
        std::vector<std::string> nested = commandsOf(named->parser);
        if (std::find(nested.begin(), nested.end(), argv[2]) != nested.end()) {
            helpCommand = "mrxt " + named->parser->get_name() + " " + argv[2] + " --help";
        }
    }
    try {
        app.parse(static_cast<int>(prepared.argv.size()), prepared.argv.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::vector<std::string> given(prepared.argv.begin() + 1, prepared.argv.end());
        if (named == nullptr && dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
            // An option before any command: say which commands take it.
            const std::string first = extraArguments(e, given).front();
            const std::string option = first.substr(0, first.find('='));
            std::vector<std::string> takers;
            for (const Command& c : commands) {
                if (option.size() > 1 && option[0] == '-' && c.parser->get_option_no_throw(option) != nullptr) {
                    takers.push_back(c.parser->get_name());
                }
            }
            if (!takers.empty()) {
                return usage(option + " is an option of " + spokenList(takers, "and") +
                                 "; give it after the command, as in mrxt " + takers.front() + " " + first + " ...",
                             "mrxt " + takers.front() + " --help");
            }
        }
        return usage(describeParseError(e, given), helpCommand);
    }
    if (!manDir.empty() || !completionFile.empty()) return writeDocumentation(app, commands, manDir, completionFile);
    if (convert->parsed()) unfoldInputs(prepared, argv, convertArgs.inputs);
    for (const Command& c : commands) {
        if (c.parser->parsed()) return c.run();
    }
    return usage("give a command: " + commandList(commands) + " or help", "mrxt --help");
}
