// Boost.Program_options over the narrow arguments; values stay bytes until the run decodes them.
#include "cli/command_line.hpp"

#include <algorithm>
#include <boost/lexical_cast.hpp>
#include <boost/program_options.hpp>
#include <cstring>
#include <new>
#include <sstream>

#include "build_config.hpp"
#include "cli/exclude_file.hpp"
#include "cli/version_text.hpp"
#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace po = boost::program_options;

namespace {

// The deepest --depth taken: far below any real tree, and no count near the integer's limits.
constexpr std::size_t max_depth = 1000000;
// The longest --time_limit taken, about 31 years: no clock arithmetic comes near overflow.
constexpr double max_time_limit_seconds = 1e9;

std::size_t parse_depth(const std::string& text) {
    std::size_t depth = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || depth > max_depth) {
            depth = 0;
            break;
        }
        depth = depth * 10 + static_cast<std::size_t>(c - '0');
    }
    if (depth == 0 || depth > max_depth) {
        fail_run(L"the depth must be a whole number from 1 to " + std::to_wstring(max_depth));
    }
    return depth;
}

// The long options the tool had before any later one: an abbreviation that named one of them
// alone still names it, although a later option now begins the same way (--v stays --verbose
// beside --version, --o stays --output beside --one_file_system, --fo stays --folder).
const char* const first_long_options[] = {
    "help",   "folder", "rfolder",    "verbose", "media_free", "first_medium_free", "cuda_device",
    "output", "global", "time_limit", "list",    "iso",        "path_lists"};

// Abbreviations of a later option that named it alone until another option began the same way:
// from shortest up to longest, they still name it (--skip stays --skip_too_big beside
// --skip_unreadable).
struct kept_abbreviation {
    const char* shortest;
    const char* longest;
    const char* option;
};
const kept_abbreviation kept_abbreviations[] = {{"sk", "skip_", "skip_too_big"}};

// The option a kept abbreviation names, or null.
const char* kept_abbreviation_of(const std::string& name) {
    for (const kept_abbreviation& kept : kept_abbreviations) {
        if (name.size() >= std::strlen(kept.shortest) && name.size() <= std::strlen(kept.longest) &&
            std::string(kept.longest).compare(0, name.size(), name) == 0) {
            return kept.option;
        }
    }
    return nullptr;
}

// Whether the option an argument names takes a value; false for one the description lacks.
bool takes_value(const po::options_description& description, const std::string& name) {
    try {
        const po::option_description* option = description.find_nothrow(name, true);
        return option != nullptr && option->semantic()->max_tokens() > 0;
    } catch (const po::ambiguous_option&) {
        return false;  // the parse names it
    }
}

// Whether the argument after arg is the value of an option arg ends with: "--name" or a group
// of short options such as "-vo" whose last one takes a value given apart.
bool value_follows(const po::options_description& description, const std::string& arg) {
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
        return arg.find('=') == std::string::npos && takes_value(description, arg.substr(2));
    }
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') return false;
    for (std::size_t i = 1; i < arg.size(); ++i) {
        if (!takes_value(description, std::string("-") + arg[i])) continue;
        return i + 1 == arg.size();  // otherwise the rest of the group is the value
    }
    return false;
}

// The arguments, with such abbreviations written out. Only arguments in an option's place are
// read as options: an option's value ("-o --o") and everything after "--" stay as they are.
std::vector<std::string> with_first_abbreviations(int argc, const char* const* argv,
                                                  const po::options_description& description) {
    std::vector<std::string> args;
    bool options_end = false;
    bool is_value = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (is_value || options_end) {
            is_value = false;
            args.push_back(std::move(arg));
            continue;
        }
        options_end = arg == "--";
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const std::size_t end = std::min(arg.find('='), arg.size());
            const std::string name = arg.substr(2, end - 2);
            const char* only = nullptr;
            std::size_t matches = 0;
            for (const char* option : first_long_options) {
                if (std::string(option).compare(0, name.size(), name) == 0) {
                    only = option;
                    ++matches;
                }
            }
            if (matches != 1) only = kept_abbreviation_of(name);
            if (only != nullptr && description.find_nothrow(name, false) == nullptr) {
                arg = "--" + std::string(only) + arg.substr(end);
            }
        }
        is_value = value_follows(description, arg);
        args.push_back(std::move(arg));
    }
    return args;
}

// --folder_depth N gives the --folder values after it (up to the next --folder_depth) depth N;
// the others keep depth. One that no --folder follows would silently do nothing: it is refused.
std::vector<std::size_t> read_folder_depths(const po::parsed_options& parsed, std::size_t depth) {
    std::vector<std::size_t> depths;
    std::size_t given = 0;
    bool followed = true;
    for (const po::option& option : parsed.options) {
        if (option.string_key == "folder_depth") {
            given = parse_depth(option.value.empty() ? std::string() : option.value.front());
            followed = false;
        } else if (option.string_key == "folder") {
            depths.push_back(given != 0 ? given : depth);
            followed = true;
        }
    }
    if (!followed) {
        fail_run(L"--folder_depth applies to the --folder values after it, and none follows");
    }
    return depths;
}

entry_order parse_order(const std::string& text) {
    if (text == "name") return entry_order::name;
    if (text == "time") return entry_order::time;
    fail_run(L"the sort order must be name or time");
}

// Every pattern of --exclude, --iexclude and the --exclude_from files, for the walk.
std::vector<exclude_pattern> read_excludes(const command_line_values& values) {
    std::vector<exclude_pattern> patterns;
    for (const std::string& text : values.exclude_texts) {
        patterns.push_back(read_exclude_pattern(text, false));
    }
    for (const std::string& text : values.iexclude_texts) {
        patterns.push_back(read_exclude_pattern(text, true));
    }
    for (const std::string& file : values.exclude_files) {
        for (const std::string& text : read_exclude_file(file)) {
            patterns.push_back(read_exclude_pattern(text, false));
        }
    }
    return patterns;
}

void check_plan_format(const std::string& format) {
    if (format != "json" && format != "text") {
        // Worded as Boost words an invalid value of the other options.
        po::validation_error error(po::validation_error::invalid_option_value, "format", format,
                                   po::command_line_style::allow_long);
        error.set_substitute("value", format);
        throw error;
    }
}

// An empty value is a mistake (an unset variable in a script), never "no value": it would drop
// the list, the path lists or the catalogue and still succeed. An empty --output keeps meaning
// standard output.
void refuse_empty_values(const po::variables_map& map, const command_line_values& values) {
    if (map.count("list") != 0 && values.list.empty()) {
        fail_run(L"--list needs a file (- for standard input), not an empty value");
    }
    if (map.count("path_lists") != 0 && values.path_lists.empty()) {
        fail_run(L"--path_lists needs a folder, not an empty value");
    }
    if (map.count("images") != 0 && values.images.empty()) {
        fail_run(L"--images needs a folder, not an empty value");
    }
    if (map.count("catalogue") != 0 && values.catalogue.empty()) {
        fail_run(L"--catalogue needs a file, not an empty value");
    }
}

// A lookup takes its catalogues as arguments and plans nothing; so does a check of a disc
// against its manifest.
bool plans_nothing(const po::variables_map& map, const command_line_values& values) {
    if (map.count("help") != 0) return false;
    if (map.count("verify") != 0 && values.verify.empty()) {
        fail_run(L"--verify needs a disc, a folder or an image, not an empty value");
    }
    return !values.where.empty() || map.count("verify") != 0;
}

}  // namespace

// Program_options picks this overload for cuda_device_number values: boost's own conversion of
// an unsigned number takes "-1" as 18446744073709551615, so a minus sign is refused here first,
// with the same error as any other text that is no number.
void validate(boost::any& value, const std::vector<std::string>& texts, cuda_device_number*, int) {
    po::validators::check_first_occurrence(value);
    const std::string& text = po::validators::get_single_string(texts);
    if (text.find('-') != std::string::npos) throw po::invalid_option_value(text);
    try {
        value = boost::any(cuda_device_number{boost::lexical_cast<std::uint64_t>(text)});
    } catch (const boost::bad_lexical_cast&) {
        throw po::invalid_option_value(text);
    }
}

std::size_t depth_of_folder(const command_line_values& values, std::size_t folder) {
    return folder < values.folder_depths.size() ? values.folder_depths[folder] : values.depth;
}

namespace {

// The options the tool had first (first_long_options), in their order.
void add_first_options(po::options_description& description, command_line_values& values) {
    auto add = description.add_options();
    add("help,h", "produce help message");
    add("folder,f", po::value<std::vector<std::string>>(&values.folders),
        "add source folder (adds files or folders)");
    add("rfolder,r", po::value<std::vector<std::string>>(&values.rfolders),
        "add recursive source folder (adds files)");
    add("verbose,v", po::bool_switch(&values.verbose), "display verbose messages");
    add("media_free,m", po::value<std::string>(&values.media_free), "media size. ? for options");
    add("first_medium_free,i", po::value<std::string>(&values.first_medium_free),
        "other size for first medium. ? for options");
    add("cuda_device,c",
        po::value<cuda_device_number>()->notifier(
            [&values](const cuda_device_number& device) { values.cuda_device = device.value; }),
        "cuda device");
    add("output,o", po::value<std::string>(&values.output),
        "output json to file instead of stdout");
    add("global,g", po::bool_switch(&values.global), "pack all units at once for the fewest media");
    add("time_limit,t", po::value<double>(&values.time_limit),
        "global search time limit, seconds (default 10)");
    add("list,l", po::value<std::string>(&values.list),
        "read units from file (bytes<TAB>path lines)");
    add("iso,s", po::bool_switch(&values.iso),
        "plan for ISO 9660 images with Joliet and Rock Ridge");
    add("path_lists,p", po::value<std::string>(&values.path_lists),
        "write a path list per medium into this folder (plans as --iso does)");
}

// The options added since, each at the end of the description when it came.
void add_later_options(po::options_description& description, command_line_values& values) {
    auto add = description.add_options();
    add("one_file_system,x", po::bool_switch(&values.walk.one_file_system),
        "do not enter folders on other file systems");
    add("depth,d", po::value<std::string>(),
        "units of a --folder are the entries this many levels below it (default 1)");
    add("exclude", po::value<std::vector<std::string>>(&values.exclude_texts),
        "leave out entries matching this shell pattern (repeatable)");
    add("sort", po::value<std::string>(), "order of each folder's entries: name or time");
    add("keep_order", po::bool_switch(&values.keep_order),
        "fill the media in collection order, without a search");
    add("skip_too_big", po::bool_switch(&values.skip_too_big),
        "leave out units larger than a medium and plan the rest");
    add("version", "print the version and what it was built with");
    add("format", po::value<std::string>(&values.format)->notifier(check_plan_format),
        "plan format: json (default) or text");
    add("no_progress", po::bool_switch(&values.no_progress),
        "never show the progress line on a terminal");
    add("iexclude", po::value<std::vector<std::string>>(&values.iexclude_texts),
        "as --exclude, letters matching in either case (repeatable)");
    add("exclude_from", po::value<std::vector<std::string>>(&values.exclude_files),
        "leave out entries matching the patterns in this file, one a line (repeatable)");
    add("folder_depth", po::value<std::vector<std::string>>(),
        "depth of the --folder values after it (default: --depth)");
    add("split_big", po::bool_switch(&values.split_big),
        "plan the entries of a folder larger than a medium as units");
    add("catalogue", po::value<std::string>(&values.catalogue),
        "write a catalogue of every file and its disc");
    add("label", po::value<std::string>(&values.label),
        "the set's name, for its labels and catalogue");
    add("where", po::value<std::vector<std::string>>(&values.where),
        "find matching files in the catalogue arguments");
    add("skip_unreadable", po::bool_switch(&values.skip_unreadable),
        "leave out files that may not be read instead of aborting (with -s or -p)");
    add("together", po::bool_switch(&values.together),
        "with --global: of the fewest media, keep the most folders on one medium");
    add("images", po::value<std::string>(&values.images),
        "write each medium's ISO 9660 image and its checksums into this folder");
    add("verify", po::value<std::string>(&values.verify),
        "check a disc, folder or image against the checksums argument");
    add("check_images", po::bool_switch(&values.check_images),
        "with --images: read each image back and check it against its checksums");
}

}  // namespace

po::options_description make_options_description(command_line_values& values) {
    po::options_description description(
        std::string("trevisk - Fit set of files onto set of media of given size - ") +
        homepage_text);
    add_first_options(description, values);
    add_later_options(description, values);
    return description;
}

command_line_values parse_command_line(int argc, const char* const* argv) {
    command_line_values values;
    try {
        const po::options_description description = make_options_description(values);
        po::positional_options_description positional;
        positional.add("rfolder", -1);
        po::variables_map map;
        const po::parsed_options parsed =
            po::command_line_parser(with_first_abbreviations(argc, argv, description))
                .options(description)
                .positional(positional)
                .run();
        po::store(parsed, map);
        po::notify(map);
        if (map.count("version") != 0 && map.count("help") == 0) {
            end_run(0, console_stream::out, decode_utf8(version_text()));
        }
        values.arguments.assign(argv + std::min(argc, 1), argv + argc);
        if (plans_nothing(map, values)) return values;
        if (map.count("help") != 0 ||
            (values.folders.empty() && values.rfolders.empty() && map.count("list") == 0)) {
            std::ostringstream help;
            help << description << "\n"
                 << "Arguments are considered rfolders\n";
            end_run(1, console_stream::out, decode_utf8(help.str()));
        }
        refuse_empty_values(map, values);
        // Path lists are for image tools: planned on raw bytes, their images could overfill.
        if (!values.path_lists.empty()) values.iso = true;
        if (!values.images.empty()) values.iso = true;
        if (!(values.time_limit > 0) || values.time_limit > max_time_limit_seconds) {
            fail_run(L"the time limit must be a positive number of seconds, at most " +
                     std::to_wstring(static_cast<std::uint64_t>(max_time_limit_seconds)));
        }
        if (map.count("depth") != 0) values.depth = parse_depth(map["depth"].as<std::string>());
        // "-d 2 Pictures" makes Pictures an rfolder, whose units are every file: say so.
        if (map.count("depth") != 0 && values.folders.empty()) {
            fail_run(L"--depth applies to --folder values, and none was given");
        }
        values.folder_depths = read_folder_depths(parsed, values.depth);
        if (map.count("sort") != 0) values.walk.order = parse_order(map["sort"].as<std::string>());
        values.walk.excludes = read_excludes(values);
        // One asks for no reordering, the other for any reordering: neither can win silently.
        if (values.keep_order && values.global) {
            fail_run(L"--keep_order and --global cannot be used together");
        }
        // The batch search keeps neighbours together already; --together orders -g's layouts.
        if (values.together && !values.global) {
            fail_run(L"--together applies to --global, which was not given");
        }
    } catch (const run_exit&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        fail_run(readable_path(error.what()));
    } catch (...) {
        fail_run(L"Unknown exception");
    }
    return values;
}
