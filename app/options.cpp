#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "mastery/fact_memory.h"

namespace {

enum class argument : unsigned char {
    none,
    required, // -f FILE, -fFILE, --file=FILE, --file FILE
    optional, // --report or --report=html; never the next word
};

struct known_option {
    char short_name; // '\0': none
    argument takes;
    std::string_view long_name;
    std::string_view argument_name;
    std::string_view help;
    void (*apply)(options& chosen, std::string_view value);
    std::span<const std::string_view> values = {}; // the values it takes; empty: any
    std::span<const command> repeats_for = {};     // the commands for which it may be given again
};

void set_command(options& chosen, command what)
{
    chosen.what = what;
}

// The seconds of --fluent-seconds, or 0 for anything but a whole number in
// their range.
int fluent_seconds_of(std::string_view value)
{
    int seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    const bool whole = error == std::errc{} && end == value.data() + value.size();
    return whole && seconds >= fewest_fluent_seconds && seconds <= most_fluent_seconds ? seconds : 0;
}

constexpr std::string_view report_formats[] = {"text", "html"};
constexpr std::string_view export_formats[] = {"csv", "xlsx"};

// The commands that write or read the history, and those that end the
// reading of the options; given to any other it would be ignored without a
// word.
bool uses_history(command what)
{
    return what == command::menu || what == command::practice || what == command::progress
           || what == command::report_text || what == command::report_html || what == command::help
           || what == command::version;
}

// The teachers' outputs take several record files, one class each.
constexpr command outputs[] = {command::export_records, command::report_text, command::report_html};
// A report takes a history for each of them.
constexpr command reports[] = {command::report_text, command::report_html};

// Every option the program knows; the usage is made from this table too.
constexpr known_option known_options[] = {
    {'f', argument::required, "file", "FILE", "use FILE as the record file, in place of date.txt",
     [](options& chosen, std::string_view value) { chosen.record_files.emplace_back(value); }, {}, outputs},
    {'\0', argument::optional, "export", "FORMAT", "write every record as csv (UTF-8) or an xlsx workbook, and exit",
     [](options& chosen, std::string_view value) {
         set_command(chosen, command::export_records);
         chosen.workbook = value == "xlsx";
     },
     export_formats},
    {'\0', argument::optional, "report", "FORMAT", "write the class report, as text or html, and exit",
     [](options& chosen, std::string_view value) {
         set_command(chosen, value == "html" ? command::report_html : command::report_text);
     },
     report_formats},
    {'\0', argument::required, "import", "OLDFILE", "import the records of the old program's OLDFILE",
     [](options& chosen, std::string_view value) {
         set_command(chosen, command::import_records);
         chosen.old_file = value;
     }},
    {'\0', argument::none, "resume", "", "with --import: finish one cut short, OLDFILE changed",
     [](options& chosen, std::string_view) { chosen.resume = true; }},
    {'\0', argument::required, "history", "HISTORY", "keep each test's questions and tries in HISTORY (CSV)",
     [](options& chosen, std::string_view value) {
         if (chosen.history_file.empty())
             chosen.history_file = value;
         chosen.history_files.emplace_back(value);
     },
     {}, reports},
    {'\0', argument::required, "roster", "ROSTER", "with --report: the class list (CSV: number,name[,class])",
     [](options& chosen, std::string_view value) { chosen.roster_file = value; }},
    {'\0', argument::required, "class", "DIR", "use the class folder DIR, shared by many computers",
     [](options& chosen, std::string_view value) { chosen.class_folder = value; }},
    {'\0', argument::none, "practice", "", "practise the facts due, as the --history file says",
     [](options& chosen, std::string_view) { set_command(chosen, command::practice); }},
    {'\0', argument::none, "progress", "", "show a pupil what they know, as the --history file says",
     [](options& chosen, std::string_view) { set_command(chosen, command::progress); }},
    {'\0', argument::required, "fluent-seconds", "N", "fluent: right at once within N seconds (1 to 30; 3)",
     [](options& chosen, std::string_view value) {
         chosen.fluent_seconds = fluent_seconds_of(value);
         chosen.fluent_seconds_given = value;
     }},
    {'\0', argument::none, "plain", "", "lines only, for screen readers and braille displays",
     [](options& chosen, std::string_view) { chosen.plain = true; }},
    {'\0', argument::required, "student", "N", "with --report=html: the page of student number N only",
     [](options& chosen, std::string_view value) {
         std::int32_t number = 0;
         const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
         chosen.student_refused = error != std::errc{} || end != value.data() + value.size();
         chosen.student = number;
     }},
    {'\0', argument::none, "reset-colors", "", "give the terminal its own colours back and exit",
     [](options& chosen, std::string_view) { set_command(chosen, command::reset_colours); }},
    {'h', argument::none, "help", "", "print this usage and exit",
     [](options& chosen, std::string_view) { set_command(chosen, command::help); }},
    {'V', argument::none, "version", "", "print the version and exit",
     [](options& chosen, std::string_view) { set_command(chosen, command::version); }},
};

const known_option* find_option(auto matches)
{
    const known_option* found = std::ranges::find_if(known_options, matches);
    return found == std::ranges::end(known_options) ? nullptr : found;
}

const known_option* find_long(std::string_view name)
{
    return find_option([name](const known_option& entry) { return entry.long_name == name; });
}

const known_option* find_short(char name)
{
    return find_option([name](const known_option& entry) { return entry.short_name != '\0' && entry.short_name == name; });
}

// The values an option takes, for its message: "text or html".
std::string listed(std::span<const std::string_view> values)
{
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + std::string(values[i]);
    return list;
}

bool takes_value(const known_option& entry, std::string_view value)
{
    return entry.values.empty() || std::ranges::find(entry.values, value) != entry.values.end();
}

// Help and version end the parsing: what follows them is not looked at,
// so `sumdrill --help --bogus` still helps.
bool ends_parsing(const options& chosen)
{
    return chosen.what == command::help || chosen.what == command::version;
}

// Every way of writing the option on a command line, as the usage lists
// them: "-f FILE, --file=FILE, --file FILE". An optional argument is never
// the next word, so it has its one form.
std::string forms(const known_option& entry)
{
    const std::string name = "--" + std::string(entry.long_name);
    const std::string value(entry.argument_name);
    std::string all;
    auto add = [&all](const std::string& form) { all.append(all.empty() ? "" : ", ").append(form); };
    if (entry.short_name != '\0')
        add(std::string{'-', entry.short_name} + (entry.takes == argument::required ? " " + value : ""));
    switch (entry.takes) {
    case argument::none:
        add(name);
        break;
    case argument::required:
        add(name + "=" + value);
        add(name + " " + value);
        break;
    case argument::optional:
        add(name + "[=" + value + "]");
        break;
    }
    return all;
}

// An option as one word of the command line gives it.
struct option_word {
    const known_option* entry = nullptr;
    std::string_view value;
    bool has_value = false;
    std::string shown; // the option as the user wrote it, for messages
};

// Reads `word` as a long option, --name or --name=value.
std::string read_long(std::string_view word, option_word& read)
{
    std::string_view name = word.substr(2);
    if (auto equals = name.find('='); equals != std::string_view::npos) {
        read.value = name.substr(equals + 1);
        name = name.substr(0, equals);
        read.has_value = true;
    }
    read.entry = find_long(name);
    read.shown = "--" + std::string(name);
    if (!read.entry)
        return "unknown option '" + read.shown + "'";
    if (read.entry->takes == argument::none && read.has_value)
        return "option '" + read.shown + "' takes no argument";
    return {};
}

// Reads `word` as an option; returns why it is none, or nothing.
std::string read_word(std::string_view word, option_word& read)
{
    if (word.starts_with("--") && word.size() > 2)
        return read_long(word, read);
    if (!word.starts_with('-') || word.size() < 2)
        return "unexpected argument '" + std::string(word) + "'";
    // Only an option that needs an argument may have it joined on: -fFILE.
    read.entry = find_short(word[1]);
    read.shown = std::string(word.substr(0, 2));
    if (!read.entry || (word.size() > 2 && read.entry->takes != argument::required))
        return "unknown option '" + std::string(word) + "'";
    if (word.size() > 2) {
        read.value = word.substr(2);
        read.has_value = true;
    }
    return {};
}

// The options of one command line, taken in their order. Each step
// returns the one line that names the argument at fault, or nothing.
class option_parser {
public:
    // Takes the option at arguments[i], and its argument when that is the
    // next word, which `i` then stands at.
    std::string take(std::span<char* const> arguments, std::size_t& i)
    {
        option_word read;
        if (std::string error = read_word(arguments[i], read); !error.empty())
            return error;
        if (std::string error = count(read); !error.empty())
            return error;
        const known_option& entry = *read.entry;
        if (entry.takes == argument::optional && read.has_value && !takes_value(entry, read.value))
            return "option '" + read.shown + "' takes " + listed(entry.values).append(", not '").append(read.value).append("'");
        if (entry.takes == argument::required && !read.has_value) {
            if (i + 1 == arguments.size())
                return "option '" + read.shown + "' needs an argument";
            read.value = arguments[++i];
        }
        if (entry.takes == argument::required && read.value.empty())
            return "option '" + read.shown + "' needs an argument";
        return apply(read);
    }

    // What is known only at the end, as the command may come after the option.
    std::string finish() const
    {
        for (const auto& [entry, shown] : repeated_)
            if (!ends_parsing(chosen_) && std::ranges::find(entry->repeats_for, chosen_.what) == entry->repeats_for.end())
                return "option '" + shown + "' is given more than once";
        const std::size_t files = std::max<std::size_t>(chosen_.record_files.size(), 1);
        if (chosen_.history_files.size() > 1 && chosen_.history_files.size() != files)
            return "option '--history' is given " + std::to_string(chosen_.history_files.size()) + " times for "
                   + std::to_string(files) + (files == 1 ? " record file" : " record files")
                   + ": give it once, or once for each '-f'";
        if (!chosen_.roster_file.empty() && chosen_.what != command::report_text && chosen_.what != command::report_html
            && !ends_parsing(chosen_))
            return "option '--roster' needs '--report'";
        if (chosen_.fluent_seconds == 0)
            return "option '--fluent-seconds' takes a whole number from 1 to 30, not '" + chosen_.fluent_seconds_given
                   + "'";
        // A class folder names this computer's files itself.
        if (!chosen_.class_folder.empty() && !chosen_.record_files.empty())
            return "option '--class' can't be used with '--file'";
        if (!chosen_.class_folder.empty() && !chosen_.history_file.empty())
            return "option '--class' can't be used with '--history'";
        if (chosen_.what == command::practice && chosen_.history_file.empty() && chosen_.class_folder.empty())
            return "option '--practice' needs '--history=HISTORY'";
        if (chosen_.student_refused)
            return "option '--student' takes a student number";
        if (chosen_.student && (chosen_.what != command::report_html || chosen_.history_file.empty()))
            return "option '--student' needs '--report=html' and '--history=HISTORY'";
        if (chosen_.what == command::progress && chosen_.history_file.empty() && chosen_.class_folder.empty())
            return "option '--progress' needs '--history=HISTORY'";
        if (chosen_.resume && chosen_.what != command::import_records)
            return "option '--resume' needs '--import=OLDFILE'";
        if (!chosen_.history_file.empty() && !uses_history(chosen_.what) && !chosen_.workbook)
            return "option '--history' can't be used with '" + action_shown_ + "'";
        return {};
    }

    const options& chosen() const { return chosen_; }
    options take_chosen() { return std::move(chosen_); }

private:
    // The second of two would silently win over the first; an option that
    // its command takes more than once is known only at the end.
    std::string count(const option_word& read)
    {
        if (!std::exchange(given_[read.entry - std::begin(known_options)], true))
            return {};
        if (read.entry->repeats_for.empty())
            return "option '" + read.shown + "' is given more than once";
        if (std::ranges::find(repeated_, read.entry, &repeat::first) == repeated_.end())
            repeated_.emplace_back(read.entry, read.shown);
        return {};
    }

    std::string apply(const option_word& read)
    {
        const command before = chosen_.what;
        read.entry->apply(chosen_, read.value);
        // Two actions in one run would leave one of them undone.
        if (before != command::menu && chosen_.what != before && !ends_parsing(chosen_))
            return "option '" + read.shown + "' can't be used with '" + action_shown_ + "'";
        if (chosen_.what != before)
            action_shown_ = read.shown;
        return {};
    }

    options chosen_;
    std::string action_shown_; // the option that chose the action, for messages
    bool given_[std::size(known_options)] = {};
    // The options given more than once, each as first written again.
    using repeat = std::pair<const known_option*, std::string>;
    std::vector<repeat> repeated_;
};

} // namespace

parsed_options parse_options(std::span<char* const> arguments)
{
    option_parser parser;
    parsed_options parsed;
    for (std::size_t i = 0; i < arguments.size() && !ends_parsing(parser.chosen()) && parsed.error.empty(); ++i)
        parsed.error = parser.take(arguments, i);
    if (parsed.error.empty())
        parsed.error = parser.finish();
    parsed.chosen = parser.take_chosen();
    return parsed;
}

void print_usage(std::FILE* out)
{
    std::fputs("usage: sumdrill [options]\n"
               "Practise adding and subtracting, and keep the scores in a record file.\n"
               "\n"
               "options:\n",
               out);
    constexpr std::size_t help_column = 24;
    for (const known_option& entry : known_options) {
        std::string line = (entry.short_name != '\0' ? "  " : "      ") + forms(entry);
        // The help starts on a line of its own when the forms leave no two
        // spaces before its column.
        if (line.size() + 2 > help_column)
            line += "\n" + std::string(help_column, ' ');
        else
            line.resize(help_column, ' ');
        line.append(entry.help).append("\n");
        if (entry.takes == argument::optional) {
            const std::string value(entry.argument_name);
            line.append(help_column, ' ').append("(").append(value).append(" with '=' only: --");
            line.append(entry.long_name).append("=").append(value).append(")\n");
        }
        std::fputs(line.c_str(), out);
    }
}
