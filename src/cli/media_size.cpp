// Size texts matched by whole-string regular expressions in table order.
#include "cli/media_size.hpp"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>
#include <limits>

#include "run_exit.hpp"

const std::vector<MediaSizeOption>& media_size_options() {
    static const std::vector<MediaSizeOption> options = {
        {L"<number>   number bytes", L"(\\d+)", 1, false},
        {L"<number>K  number * 1024 bytes (KiB)", L"(\\d+)(k|K)", 1024, false},
        {L"<number>M  number * 1,048,576 bytes (MiB)", L"(\\d+)(m|M)", 1048576, false},
        {L"<number>G  number * 1,073,741,824 bytes", L"(\\d+)(g|G)", 1073741824, false},
        {L"cd650", L"cd650", 681574400, true},
        {L"cd700", L"cd700", 737148928, true},
        {L"cd800", L"cd800", 829423616, true},
        {L"cd900", L"cd900", 912261120, true},
        {L"dvd1", L"dvd1", 1460288880, true},
        {L"dvd2", L"dvd2", 2652142305, true},
        {L"dvd3", L"dvd3", 2920577761, true},
        {L"dvd4", L"dvd4", 5315022028, true},
        {L"dvd5", L"dvd5", 4702989189, true},
        {L"dvd9", L"dvd9", 8536247500, true},
        {L"dvd10", L"dvd10", 9395240960, true},
        {L"dvd14", L"dvd14", 13239236689, true},
        {L"dvd18", L"dvd18", 17072495001, true},
        {L"bdmini", L"bdmini", 7791181824, true},
        {L"bdminidd", L"bdminidd", 15582363648, true},
        {L"bd", L"bd", 25025314816, true},
        {L"bddd", L"bddd", 50050629632, true},
    };
    return options;
}

namespace {

// A size text longer than this is cut here in the message, which then stays one short line.
constexpr std::size_t max_quoted_size_chars = 40;

[[noreturn]] void size_too_large(const std::wstring& text) {
    const std::wstring quoted = text.size() <= max_quoted_size_chars
                                    ? text
                                    : text.substr(0, max_quoted_size_chars) + L"...";
    fail_run(L"Media size too large: " + quoted + L" (sizes must be below " +
             std::to_wstring(MEDIA_SIZE_LIMIT) + L" bytes)");
}

}  // namespace

std::uint64_t parse_media_size(std::wstring text) {
    for (const MediaSizeOption& option : media_size_options()) {
        const boost::wregex expression(L"^" + option.pattern + L"$");
        boost::wsmatch match;
        if (!boost::regex_match(text, match, expression)) continue;
        if (expression.mark_count() == 0) return option.bytes;
        std::uint64_t number = 0;
        try {
            number = boost::lexical_cast<std::uint64_t>(match.str(1));
        } catch (const boost::bad_lexical_cast&) {
            size_too_large(text);  // more digits than 64 bits hold
        }
        if (number > std::numeric_limits<std::uint64_t>::max() / option.bytes) size_too_large(text);
        const std::uint64_t bytes = number * option.bytes;
        if (bytes >= MEDIA_SIZE_LIMIT) size_too_large(text);
        return bytes;
    }
    return 0;
}

void print_media_sizes(std::wostream& out) {
    for (const MediaSizeOption& option : media_size_options()) {
        if (option.named) {
            out << boost::wformat(L"%-10s %16d bytes") % option.label % option.bytes << std::endl;
        } else {
            out << option.label << std::endl;
        }
    }
}
