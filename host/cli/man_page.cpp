// SPDX-License-Identifier: MIT
#include "host/cli/man_page.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "host/cli/cli_walk.h"
#include "host/common/host_error.h"
#include "host/output/output_formats.h"

namespace km::host {
namespace {

// Builds the manual page as one roff string from the CLI11 program object, the output format and
// codec tables, the exit statuses and the examples below. ManPage writes the sections in order and
// passes its stream to the Write helpers, which append to it. Text from the definitions goes
// through RoffText once, before font escapes such as \fB are joined around it; escaping a finished
// tag again would print those escapes. The helpers end their output with a newline, because a roff
// request must start a line.
constexpr ManPageExample Examples[] = {
    {"kaleidomist inspect",
     "Load the plug-in installed beside the program, print its descriptor and check its side of "
     "the host contract."},
    {"kaleidomist render --seed 7 --duration 10s -o fountain.mp4",
     "Ten seconds of the fountain at 60 frames a second as H.264 video; the same seed makes the "
     "same video on every machine."},
    {"kaleidomist render --seed 7 --frames 600 --sheet -o sheet.png",
     "A contact sheet of 16 frames spread over 600, to see at a glance how the scene moves."},
    {"kaleidomist render --size 1280x720 --frames 120 -o frames/f%05d.png",
     "One PNG a frame, frames/f00001.png to frames/f00120.png."},
    {"kaleidomist render --background checker --keep --fps 25 -o trails.gif",
     "An animated GIF of the particles leaving trails over a checkerboard."},
    {"kaleidomist render --seed 1 --frames 300 -o - | ffmpeg -i - -c:v libx265 out.mkv",
     "Frames as YUV4MPEG2 on standard output, for an encoder of your own."},
    {"kaleidomist play --plugin ./kaleidomist.so --size 1280x720",
     "Show a plug-in library live in a window; Space pauses, S saves a screenshot, Q quits."},
    {"kaleidomist bench --size 1920x1080",
     "Time the render call at full HD after a warm-up."},
};

// Roff for one option's spellings and value: "\fB\-o\fR, \fB\-\-output\fR \fITEXT\fR".
std::string OptionTag(const CLI::Option& option) {
  std::string tag;
  // A purely positional argument has no dashed spellings to list, so its name stands alone in
  // italics.
  if (!option.nonpositional()) return "\\fI" + RoffText(option.get_name(true)) + "\\fR";
  for (const std::string& spelling : OptionSpellings(option)) {
    if (!tag.empty()) tag += ", ";
    tag += "\\fB" + RoffText(spelling) + "\\fR";
  }
  if (TakesValue(option)) tag += " \\fI" + RoffText(LabelOf(option).label) + "\\fR";
  return tag;
}

// A description from --help as a paragraph, ended with a full stop: its
// first line, then the indented lines after it (a list, one item a line) kept
// one a line.
void WriteDescription(std::ostream& out, const std::string& description) {
  std::istringstream lines(description);
  std::string line;
  std::string last;
  bool first = true;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    // Blank lines are dropped before last is set, so the closing full stop is judged on the last
    // line with text.
    if (start == std::string::npos) continue;
    // Roff would fill the lines into one paragraph, so .br forces the break and two unbreakable
    // spaces replace the stripped indent. "Modes:", "  a", "  b" come out as three lines, the last
    // one "b.".
    if (!first) out << "\n.br\n\\ \\ ";
    out << RoffText(line.substr(first ? 0 : start));
    last = line;
    first = false;
  }
  // The position found equals size() - 1 only when the line ends in one of these marks; "29.97
  // fps" finds the inner point and still gets its stop. The empty test keeps size() - 1 from
  // wrapping round.
  if (!last.empty() && last.find_last_of(".:;") != last.size() - 1) out << ".";
  out << "\n";
}

void WriteOption(std::ostream& out, const CLI::Option& option) {
  // .TP takes the next input line as the tag, so OptionTag has to stay on a single line.
  out << ".TP\n" << OptionTag(option) << "\n";
  WriteDescription(out, option.get_description());
  std::vector<std::string> notes;
  const ValueLabel value = LabelOf(option);
  if (!value.constraint.empty()) {
    const std::vector<std::string> choices = ChoicesOf(option);
    // Named choices replace the general constraint text: a, b, c gives "Takes a, b or c."
    std::string text = choices.empty() ? value.constraint : "";
    for (std::size_t i = 0; i < choices.size(); ++i) {
      text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    }
    notes.push_back("Takes " + text + ".");
  }
  if (!option.get_default_str().empty()) notes.push_back("Default: " + option.get_default_str() + ".");
  if (option.get_required()) notes.push_back("Required.");
  std::vector<std::string> excluded;
  for (const CLI::Option* other : option.get_excludes()) excluded.push_back(other->get_name());
  // CLI11 keeps the excluded options in a set of pointers, whose order follows addresses; sorting
  // by name keeps the page the same from run to run.
  std::sort(excluded.begin(), excluded.end());
  for (const std::string& name : excluded) notes.push_back("Not with " + name + ".");
  for (const std::string& note : notes) out << RoffText(note) << "\n";
}

// "kaleidomist render [OPTIONS] -o TEXT" as --help's usage line has it, with
// the options every run needs written out.
std::string Synopsis(const CLI::App& command) {
  std::string line = ".B kaleidomist " + RoffText(command.get_name()) + "\n[\\fIOPTIONS\\fR]";
  // Two passes put the required options before the positional arguments, whatever order they were
  // defined in.
  for (const CLI::Option* option : VisibleOptions(command)) {
    if (option->nonpositional() && option->get_required()) {
      line += " \\fB" + RoffText(OptionSpellings(*option).front()) + "\\fR \\fI" +
              RoffText(LabelOf(*option).label) + "\\fR";
    }
  }
  for (const CLI::Option* option : VisibleOptions(command)) {
    if (option->nonpositional()) continue;
    const std::string name = "\\fI" + RoffText(option->get_name(true)) + "\\fR";
    line += option->get_required() ? " " + name : " [" + name + "]";
  }
  return line + "\n";
}

void WriteOptions(std::ostream& out, const CLI::App& app) {
  std::string group;
  for (const CLI::Option* option : VisibleOptions(app)) {
    // Options CLI11 files under a group of their own get its heading.
    if (option->nonpositional() && option->get_group() != group) {
      group = option->get_group();
      if (group != "Options") out << ".PP\n.B " << RoffText(group) << "\n";
    }
    WriteOption(out, *option);
  }
}

void WriteOutputFormats(std::ostream& out) {
  out << ".SH OUTPUT FORMATS\n"
      << RoffText("The name given to render's -o decides what is written; the endings match "
                  "in any case.")
      << "\n";
  for (const OutputFormat& format : OutputFormats()) {
    std::string writes = format.writes;
    // A lone codec is described with the format itself; several are listed on a --codec line
    // below, the first as the default.
    if (format.codecs.size() == 1) writes += std::string(", ") + format.codecs[0]->writes;
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    writes[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(writes[0])));
    out << ".TP\n.B " << RoffText(format.form) << "\n" << RoffText(writes) << ".\n";
    std::string codecs;
    for (std::size_t i = 0; i < format.codecs.size(); ++i) {
      codecs += (i == 0 ? "" : i + 1 == format.codecs.size() ? " or " : ", ") +
                std::string(format.codecs[i]->name) + (i == 0 ? " (the default)" : "");
    }
    if (format.codecs.size() > 1) out << RoffText("--codec " + codecs + ".") << "\n";
    if (format.takesSheet) out << RoffText("Takes --sheet.") << "\n";
  }
  out << ".SS Codecs\n";
  std::vector<const Codec*> seen;
  for (const OutputFormat& format : OutputFormats()) {
    for (const Codec* codec : format.codecs) {
      // Formats can share a codec, so it is matched by address and described once, where it first
      // appears.
      if (std::find(seen.begin(), seen.end(), codec) != seen.end()) continue;
      seen.push_back(codec);
      out << ".TP\n.B " << RoffText(codec->name) << "\n" << RoffText(codec->writes) << ". ";
      if (codec->takesQuality()) {
        out << RoffText("--quality sets " + std::string(codec->qualitySetting) + ", " +
                        std::to_string(codec->qualityLow) + " to " +
                        std::to_string(codec->qualityHigh) + " (default " +
                        std::to_string(codec->qualityDefault) + ")" +
                        (codec->losslessUnlessQuality ? "; lossless without it" : "") + ".")
            << "\n";
      } else {
        out << "Lossless; takes no " << RoffText("--quality.") << "\n";
      }
    }
  }
}

}  // namespace

std::span<const ManPageExample> ManPageExamples() { return Examples; }

std::string RoffText(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    // A leading point or apostrophe would make roff read the line as a request; the zero-width \&
    // prevents that. ".5-x" becomes "\&.5\-x". The text is taken to begin a line; in mid-line the
    // extra \& is invisible.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    if (c == '\\') {
      // Each input character is looked at once, so the backslashes added here are not escaped
      // again.
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ManPage(const CLI::App& program, const std::string& date, const std::string& version) {
  std::ostringstream out;
  std::string summary = program.get_description();
  const std::string prefix = program.get_name() + ": ";
  // The NAME line below writes the program's name itself, so a description that begins with "name:
  // " loses that prefix to avoid showing it twice.
  if (summary.rfind(prefix, 0) == 0) summary = summary.substr(prefix.size());

  out << ".\\\" Made from the program's own option definitions when it is built.\n"
      << ".TH KALEIDOMIST 1 \"" << date << "\" \"kaleidomist " << version
      << "\" \"User Commands\"\n"
      << ".nh\n"
      << ".SH NAME\nkaleidomist \\- " << RoffText(summary) << "\n"
      << ".SH SYNOPSIS\n.B kaleidomist\n";
  for (const CLI::Option* option : VisibleOptions(program)) {
    // The last spelling is shown here, whereas Synopsis shows the first.
    out << "[\\fB" << RoffText(OptionSpellings(*option).back()) << "\\fR]\n";
  }
  for (const CLI::App* command : VisibleCommands(program)) out << ".br\n" << Synopsis(*command);

  out << ".SH DESCRIPTION\n"
      << ".B kaleidomist\n"
      << RoffText("is a stand-in host player for the Kaleidomist visual plug-in: it loads the "
                  "plug-in as a player does, drives it through its descriptor and shows or "
                  "writes what it draws. The command comes first and its options after it; a "
                  "repeated option takes its last value.")
      << "\n.SH OPTIONS\n";
  WriteOptions(out, program);
  out << ".SH COMMANDS\n";
  for (const CLI::App* command : VisibleCommands(program)) {
    out << ".SS " << RoffText(command->get_name()) << "\n";
    WriteDescription(out, command->get_description());
    WriteOptions(out, *command);
  }
  WriteOutputFormats(out);
  out << ".SH EXIT STATUS\n";
  for (const ExitStatusMeaning& s : ExitStatuses) {
    out << ".TP\n.B " << s.status << "\n" << RoffText(s.meaning) << "\n";
  }
  out << ".SH EXAMPLES\n";
  for (const ManPageExample& example : Examples) {
    // .EX turns filling off, so the command keeps its line as typed. Escapes still work inside it,
    // so the text needs RoffText here too.
    out << ".PP\n" << RoffText(example.explanation) << "\n.PP\n.RS 4\n.EX\n"
        << RoffText(example.commandLine) << "\n.EE\n.RE\n";
  }
  out << ".SH SEE ALSO\n.BR ffmpeg (1)\n";
  return out.str();
}

}  // namespace km::host
