// SPDX-License-Identifier: MIT
#include "host/cli/bash_completion.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/cli/cli_walk.h"
#include "host/output/output_formats.h"

namespace km::host {
namespace {

// Options whose value is a path, with the fixed words offered beside the file names. Each name
// must equal one of the spellings OptionSpellings gives, and BashCompletion throws for an entry
// that no visible command has, so renaming an option means changing it here too. The words count
// for File entries only, because the shell function for directories does not read its argument.
constexpr OptionValueCompletion FileValues[] = {
    {"--output", ValueCompletion::File, ""},
    {"--background", ValueCompletion::File, "black checker"},
    {"--plugin", ValueCompletion::File, ""},
    {"--screenshots", ValueCompletion::Directory, ""},
    {"LIBRARY", ValueCompletion::File, ""},
};

// Gives a pointer into the static table, or nullptr when the option's value is not a path. One
// matching spelling is enough, so the table needs only one name per option.
const OptionValueCompletion* FileValuesOf(const CLI::Option& option) {
  for (const OptionValueCompletion& entry : FileValues) {
    for (const std::string& spelling : OptionSpellings(option)) {
      if (spelling == entry.option) return &entry;
    }
  }
  return nullptr;
}

std::string Join(const std::vector<std::string>& words, const char* separator) {
  std::string text;
  // The separator goes in only once text holds something, so an empty list gives an empty string,
  // which callers test for or avoid where the shell needs a pattern.
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

// Every --codec name of every format, each once, in the table's order.
std::string CodecWords() {
  std::vector<std::string> names;
  for (const OutputFormat& format : OutputFormats()) {
    for (const Codec* codec : format.codecs) {
      if (std::find(names.begin(), names.end(), codec->name) == names.end()) {
        names.push_back(codec->name);
      }
    }
  }
  return Join(names, " ");
}

// _kaleidomist_codecs: the --codec names of the format the -o given before
// it picks (by its ending, in any case), or of every format when there is
// none yet. outputPattern is -o's case pattern.
void WriteCodecFunction(std::ostream& out, const std::string& outputPattern) {
  // The shell loop stops two words before the cursor's, so the word after a matched -o is already
  // complete. Bash splits --output=NAME into three words, so when the next word is "=" the name is
  // one further on. The loop does not break, so the last -o wins.
  out << "_kaleidomist_codecs()\n"
         "{\n"
         "    local output= i\n"
         "    for ((i = 1; i < COMP_CWORD - 1; i++)); do\n"
         "        case ${COMP_WORDS[i]} in\n"
         "            "
      << outputPattern
      << ")\n"
         "                output=${COMP_WORDS[i+1]}\n"
         "                [[ $output == = ]] && output=${COMP_WORDS[i+2]}\n"
         "                ;;\n"
         "        esac\n"
         "    done\n"
         "    case ${output,,} in\n"
         "        \"\") _kaleidomist_words \""
      << CodecWords() << "\" ;;\n";
  for (const OutputFormat& format : OutputFormats()) {
    // A format without codecs gets no arm, and the case has no default, so --codec then completes
    // to nothing. The name is lowercased before matching, so a suffix matches only if it is lower
    // case in the table.
    if (format.codecs.empty()) continue;
    std::vector<std::string> names;
    for (const Codec* codec : format.codecs) names.push_back(codec->name);
    out << "        *" << format.suffix << ") _kaleidomist_words \"" << Join(names, " ")
        << "\" ;;\n";
  }
  out << "    esac\n"
         "}\n"
         "\n";
}

// The shell's case pattern for an option's spellings: "-o|--output".
std::string Pattern(const CLI::Option& option) { return Join(OptionSpellings(option), "|"); }

// The case arms that complete the value after an option of app; options
// whose value is typed by the user complete to nothing.
void WriteValueArms(std::ostream& out, const CLI::App& app) {
  std::vector<std::string> typed;
  for (const CLI::Option* option : VisibleOptions(app)) {
    // Flags are left out because an arm for one would return and offer nothing after it, while the
    // word after a flag should still complete to options or positionals.
    if (!option->nonpositional() || !TakesValue(*option)) continue;
    const OptionValueCompletion* file = FileValuesOf(*option);
    const std::vector<std::string> choices = ChoicesOf(*option);
    // The path table is asked first, so an option listed there completes to files or directories
    // even if it also has a fixed set of choices.
    if (file != nullptr) {
      out << "                " << Pattern(*option) << ") _kaleidomist_"
          << (file->kind == ValueCompletion::Directory ? "directories" : "files") << " \""
          << file->words << "\"; return ;;\n";
    } else if (OptionSpellings(*option).back() == "--codec") {
      // The names depend on the output given earlier on the command line, so the shell picks them
      // at completion time. The test above needs --codec to be the option's last spelling.
      out << "                " << Pattern(*option) << ") _kaleidomist_codecs; return ;;\n";
    } else if (!choices.empty()) {
      out << "                " << Pattern(*option) << ") _kaleidomist_words \""
          << Join(choices, " ") << "\"; return ;;\n";
    } else {
      typed.push_back(Pattern(*option));
    }
  }
  // One shared arm returns with COMPREPLY still empty, so no option names are offered where a
  // value belongs. It is skipped when typed is empty, since an arm without a pattern is a shell
  // syntax error.
  if (!typed.empty()) out << "                " << Join(typed, "|") << ") return ;;\n";
}

std::string OptionWords(const CLI::App& app) {
  std::vector<std::string> words;
  for (const CLI::Option* option : VisibleOptions(app)) {
    if (!option->nonpositional()) continue;
    for (const std::string& spelling : OptionSpellings(*option)) words.push_back(spelling);
  }
  return Join(words, " ");
}

// What a word that is not an option completes to: the command's positional,
// if it has one that takes files.
std::string PositionalCompletion(const CLI::App& app) {
  for (const CLI::Option* option : VisibleOptions(app)) {
    if (option->nonpositional()) continue;
    const OptionValueCompletion* file = FileValuesOf(*option);
    if (file != nullptr) {
      return std::string("_kaleidomist_") +
             (file->kind == ValueCompletion::Directory ? "directories" : "files") + " \"" +
             file->words + "\"";
    }
  }
  return "";
}

// Writes one arm of the script's case on $command. The arms on $prev return, so the test on $cur
// is reached only when the previous word does not expect a value. words is filled only for the
// program itself, where it holds the command names and takes the place of a positional.
void WriteCommandArm(std::ostream& out, const CLI::App& app, const std::string& name,
                     const std::string& words) {
  out << "        " << name << ")\n"
      << "            case $prev in\n";
  WriteValueArms(out, app);
  out << "            esac\n"
      << "            if [[ $cur == -* ]]; then\n"
      << "                _kaleidomist_words \"" << OptionWords(app) << "\"\n";
  const std::string positional = words.empty() ? PositionalCompletion(app) : "_kaleidomist_words \"" + words + "\"";
  // The else is left out when there is nothing to offer, because bash rejects an else with no
  // command in it.
  if (!positional.empty()) out << "            else\n                " << positional << "\n";
  out << "            fi\n"
      << "            ;;\n";
}

}  // namespace

std::span<const OptionValueCompletion> FileValueOptions() { return FileValues; }

std::string BashCompletion(const CLI::App& program) {
  const std::vector<const CLI::App*> commands = VisibleCommands(program);
  // Checks the table against the real options first, so a stale entry stops the script from being
  // made. Only the commands are searched, not the program's own options.
  for (const OptionValueCompletion& entry : FileValues) {
    bool found = false;
    for (const CLI::App* command : commands) {
      for (const CLI::Option* option : VisibleOptions(*command)) {
        const std::vector<std::string> spellings = OptionSpellings(*option);
        found = found || std::find(spellings.begin(), spellings.end(), entry.option) != spellings.end();
      }
    }
    if (!found) {
      throw std::logic_error(std::string("completion for ") + entry.option +
                             ", which no command has");
    }
  }
  std::vector<std::string> names;
  for (const CLI::App* command : commands) names.push_back(command->get_name());
  std::string outputPattern;
  for (const CLI::App* command : commands) {
    for (const CLI::Option* option : VisibleOptions(*command)) {
      const std::vector<std::string> spellings = OptionSpellings(*option);
      if (std::find(spellings.begin(), spellings.end(), "--output") != spellings.end()) {
        // A single pattern serves the codec function for all commands; if several have --output,
        // the last one's spellings are used.
        outputPattern = Pattern(*option);
      }
    }
  }
  if (outputPattern.empty()) throw std::logic_error("no command has --output");

  std::ostringstream out;
  // compgen -W splits its list by IFS, a space here to match Join, and prints one match per line,
  // so the array is split at newlines and file names keep their spaces. The helpers append to
  // COMPREPLY, so that words and file names can be combined, and read $cur from the calling
  // function.
  out << "# bash completion for kaleidomist                          -*- shell-script -*-\n"
         "# Made from the program's own option definitions when it is built.\n"
         "\n"
         "# COMPREPLY from the words that start with $cur.\n"
         "_kaleidomist_words()\n"
         "{\n"
         "    local IFS=$'\\n'\n"
         "    COMPREPLY+=($(IFS=' ' compgen -W \"$1\" -- \"$cur\"))\n"
         "}\n"
         "\n"
         "# File names (with bash-completion's _filedir when it is loaded), and the\n"
         "# words in $1.\n"
         "_kaleidomist_files()\n"
         "{\n"
         "    _kaleidomist_words \"$1\"\n"
         "    if declare -F _filedir >/dev/null; then\n"
         "        _filedir\n"
         "    else\n"
         "        compopt -o filenames 2>/dev/null\n"
         "        local IFS=$'\\n'\n"
         "        COMPREPLY+=($(compgen -f -- \"$cur\"))\n"
         "    fi\n"
         "}\n"
         "\n"
         "_kaleidomist_directories()\n"
         "{\n"
         "    if declare -F _filedir >/dev/null; then\n"
         "        _filedir -d\n"
         "    else\n"
         "        compopt -o filenames 2>/dev/null\n"
         "        local IFS=$'\\n'\n"
         "        COMPREPLY+=($(compgen -d -- \"$cur\"))\n"
         "    fi\n"
         "}\n"
         "\n";
  WriteCodecFunction(out, outputPattern);
  // COMPREPLY is cleared first because the helpers only append. For --output=cl the words are
  // --output, = and cl, so prev moves back from "=" to --output; with the cursor right after the
  // "=", cur becomes empty and prev is already the option.
  out << "_kaleidomist()\n"
         "{\n"
         "    COMPREPLY=()\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "    # --option=value: bash splits at the '=' (COMP_WORDBREAKS).\n"
         "    if [[ $cur == = ]]; then\n"
         "        cur=\n"
         "    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then\n"
         "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
         "    fi\n"
         "    local command= i\n"
         "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "        case ${COMP_WORDS[i]} in\n"
         "            "
      << Join(names, "|")
      << ") command=${COMP_WORDS[i]}; break ;;\n"
         "        esac\n"
         "    done\n"
         "    case $command in\n";
  // The quoted empty pattern matches while no command has been typed before the cursor, so this
  // arm offers the command names and the program's own options.
  WriteCommandArm(out, program, "\"\"", Join(names, " "));
  for (const CLI::App* command : commands) WriteCommandArm(out, *command, command->get_name(), "");
  out << "    esac\n"
         "}\n"
         "complete -F _kaleidomist kaleidomist\n";
  return out.str();
}

}  // namespace km::host
