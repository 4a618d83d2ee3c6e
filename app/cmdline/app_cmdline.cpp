#include "app/cmdline/app_cmdline.h"

#include "base/format.h"
#include "base/text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int max_tokens = 10;

struct token {
    std::string text;
    bool consumed = false;
};


// The option a token names: "-" or "/" and the option's name in any letter case. Any other
// token (a file name that starts with "-" or "/" among them) keeps its case and bytes.
std::string option_name(const std::string& t)
{
    if (t.size() < 2 || (t[0] != '-' && t[0] != '/'))
        return std::string();
    return "-" + text_ascii_lower(t.substr(1));
}

// Tokens end at a blank outside double quotes (two blanks in a row give an empty token); a
// double quote switches the inside-quotes state and stays in the token, and a leading and a
// trailing one are dropped at the end. A double quote that is part of a name is written \"
// (and backslashes just before a double quote are doubled), so that any argument survives
// being joined into one line and split again. The first token and every option are
// lower-cased.
struct token_builder {
    std::string text;
    bool starts_with_switch = false;  // the first character is a switching quote
    bool ends_with_switch = false;    // the last character is a switching quote
};

token make_token(const token_builder& b, bool first)
{
    const size_t begin = b.starts_with_switch ? 1 : 0;
    size_t end = b.text.size();
    if (b.ends_with_switch && end > begin)
        --end;
    std::string t = b.text.substr(begin, end - begin);
    if (first)
        t = text_ascii_lower(t);
    return token{t, false};
}

// A line with more words than the command line holds sets `overflow`: the words past the
// limit are not kept.
std::vector<token> split_tokens(const std::string& text, bool* overflow)
{
    std::vector<token> tokens;
    *overflow = false;
    token_builder current;
    bool quoted = false;
    bool pending = false;
    auto append = [&](char c, bool switching) {
        if (current.text.empty())
            current.starts_with_switch = switching;
        current.text += c;
        current.ends_with_switch = switching;
        pending = true;
    };
    auto finish = [&]() {
        if (static_cast<int>(tokens.size()) < max_tokens)
            tokens.push_back(make_token(current, tokens.empty()));
        else
            *overflow = true;
        current = token_builder();
        pending = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' && !quoted) {
            finish();
            continue;
        }
        if (c == '\\') {
            size_t run = 0;
            while (i + run < text.size() && text[i + run] == '\\')
                ++run;
            if (i + run < text.size() && text[i + run] == '"') {
                // 2n backslashes and a quote: n backslashes and a switching quote; 2n + 1: n
                // backslashes and a quote that is part of the name.
                for (size_t k = 0; k < run / 2; ++k)
                    append('\\', false);
                i += run;
                if (run % 2 == 1) {
                    append('"', false);
                } else {
                    quoted = !quoted;
                    append('"', true);
                }
            } else {
                for (size_t k = 0; k < run; ++k)
                    append('\\', false);
                i += run - 1;
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            append(c, true);
            continue;
        }
        append(c, false);
    }
    if (pending)
        finish();
    return tokens;
}

// One argument as the splitter reads it back: as it is when it holds no blank, no double
// quote and is not empty; otherwise inside double quotes, with its quotes escaped.
std::string quote_argument(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled; elsewhere they stand for themselves.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// A present argument is a token that exists and was not taken by an option.
bool present(const std::vector<token>& tokens, size_t index)
{
    return index < tokens.size() && !tokens[index].consumed;
}

std::string argument(const std::vector<token>& tokens, size_t index)
{
    return present(tokens, index) ? tokens[index].text : std::string();
}

// The value after an option; the option and its value leave the table.
bool take_value(std::vector<token>& tokens, size_t index, std::string* value)
{
    tokens[index].consumed = true;
    if (index + 1 >= tokens.size() || tokens[index + 1].consumed)
        return false;
    tokens[index + 1].consumed = true;
    *value = tokens[index + 1].text;
    return true;
}

int16_t parse_options(std::vector<token>& tokens, cmdline_record& cmd)
{
    struct flag_option {
        const char* name;
        bool cmdline_record::*field;
    };
    static const flag_option flags[] = {
        {"-debug", &cmdline_record::debug},       {"-r", &cmdline_record::recursive},
        {"-s", &cmdline_record::recursive},       {"-recursive", &cmdline_record::recursive},
        {"-mirror", &cmdline_record::mirror},     {"-noprocess", &cmdline_record::noprocess},
        {"-add", &cmdline_record::add},           {"-log", &cmdline_record::log},
        {"-nologo", &cmdline_record::nologo},     {"-nodelete", &cmdline_record::nodelete},
        {"-noquit", &cmdline_record::noquit},     {"-automation", &cmdline_record::automation},
    };
    struct server_option {
        const char* name;
        std::string cmdline_record::*field;
        int16_t error;
    };
    static const server_option servers[] = {
        {"-wmserver", &cmdline_record::wm_server, -7},
        {"-realserver", &cmdline_record::real_server, -8},
        {"-qtserver", &cmdline_record::qt_server, -9},
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].consumed)
            continue;
        const std::string t = option_name(tokens[i].text);
        if (t.empty())
            continue;
        if (t == "-d") {
            std::string value;
            if (!take_value(tokens, i, &value) || value.size() >= app_cmdline_path_field)
                return -3;
            cmd.destination = value;
            continue;
        }
        bool matched = false;
        for (const flag_option& f : flags) {
            if (t == f.name) {
                cmd.*f.field = true;
                tokens[i].consumed = true;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        for (const server_option& s : servers) {
            if (t == s.name) {
                std::string value;
                if (!take_value(tokens, i, &value) || value.size() >= app_cmdline_server_field)
                    return s.error;
                cmd.*s.field = value;
                break;
            }
        }
    }
    return 0;
}

int16_t parse_job(const std::vector<token>& tokens, cmdline_record& cmd)
{
    const std::string word = tokens[0].text;
    if (word == "batch")
        cmd.kind = cmdline_job_batch;
    else if (word == "file")
        cmd.kind = cmdline_job_file;
    else if (word == "text" || word == "do")
        cmd.kind = cmdline_job_text;
    else if (word == "nle")
        cmd.kind = cmdline_job_nle;
    else if (word == "qtexp")
        cmd.kind = cmdline_job_qtexp;
    else if (word == "summary")
        cmd.kind = cmdline_job_summary;

    const bool has_second = present(tokens, 1);
    const bool third_empty = argument(tokens, 2).empty();
    switch (cmd.kind) {
    case cmdline_job_batch:
    case cmdline_job_text: {
        const int16_t error = cmd.kind == cmdline_job_batch ? -4 : -6;
        if (!has_second || !third_empty || argument(tokens, 1).size() >= app_cmdline_path_field)
            return error;
        cmd.file_name = argument(tokens, 1);
        return 0;
    }
    case cmdline_job_summary:
        if (!third_empty || argument(tokens, 1).size() >= app_cmdline_path_field)
            return -10;
        cmd.setting_name = argument(tokens, 1);
        return 0;
    case cmdline_job_file:
        // Fields keep their byte sizes: a longer name is refused, never cut.
        if (!has_second || argument(tokens, 1).size() >= app_cmdline_path_field || argument(tokens, 2).size() >= app_cmdline_path_field)
            return -5;
        cmd.file_name = argument(tokens, 1);
        cmd.setting_name = argument(tokens, 2);
        return 0;
    default:
        return 0;
    }
}

}  // namespace

std::string app_join_arguments(int count, const char* const* args)
{
    std::string line;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += ' ';
        line += quote_argument(args[i] ? args[i] : "");
    }
    return line;
}

const char* app_cmdline_error_text(int16_t error)
{
    switch (error) {
    case 0: return "";
    case -3: return "the option -d needs a destination folder (shorter than 260 bytes)";
    case -4: return "the batch job needs one batch file (a path shorter than 260 bytes)";
    case -5: return "the file job needs a file and may name a setting (each shorter than 260 bytes)";
    case -6: return "the text job needs one batch text file (a path shorter than 260 bytes)";
    case -7: return "the option -wmserver needs a URL of at most 1,023 characters";
    case -8: return "the option -realserver needs a URL of at most 1,023 characters";
    case -9: return "the option -qtserver needs a URL of at most 1,023 characters";
    case -10: return "the summary job may name one setting (shorter than 260 bytes)";
    case -11: return "the command line holds at most 10 words; nothing was done";
    default: return "the command line could not be read";
    }
}

int16_t app_parse_command_line_into(const char* text, int32_t handover, const std::string& folder,
                                    cmdline_record* out)
{
    cmdline_record& cmd = *out;
    cmd = cmdline_record();
    cmd.handed = handover != 0;
    cmd.folder = folder;
    if (!text || !*text)
        return 0;
    cmd.error_log_path = folder + "/QVRErrorLog.txt";
    bool overflow = false;
    std::vector<token> tokens = split_tokens(text, &overflow);
    // A word past the limit would be dropped without a trace: a "-d" folder there would send
    // the output elsewhere and still report success.
    if (overflow)
        return -11;
    if (tokens.empty())
        return 0;
    if (int16_t error = parse_options(tokens, cmd))
        return error;
    if (tokens[0].consumed)
        return 0;
    return parse_job(tokens, cmd);
}

int16_t app_parse_command_line(const char* text, int32_t handover)
{
    app_cmdline_use(nullptr);
    return app_parse_command_line_into(text, handover, app_cmdline_working_folder(), &app_cmdline_own());
}

