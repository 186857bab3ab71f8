// The size vocabulary: parsing by table order, the too-large texts, and the listing.
#include "cli/media_size.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>

#include "run_exit.hpp"

// A result of 0 stands both for a text that is no size and for a size of zero, so "650MB" and "0G"
// look the same to the caller. Names match only in lower case ("cd650" but not "CD650"), while the
// unit letters K, M and G work in either case.
TEST(media_size, parses_texts_to_bytes) {
    struct case_row {
        const wchar_t* text;
        std::uint64_t bytes;
    };
    // The last rows sit at the upper limit. 72057594037927935 is 2^56 - 1, the largest size
    // accepted, and 67108863G is (2^26 - 1) * 2^30, the largest whole number of G below 2^56. The
    // row with many zeros before 1K shows that a long digit run is not an overflow in itself.
    const case_row cases[] = {
        {L"cd650", 681574400},
        {L"CD650", 0},
        {L"Cd650", 0},
        {L"cd700", 737148928},
        {L"dvd4", 5315022028},
        {L"dvd5", 4702989189},
        {L"bdminidd", 15582363648},
        {L"bddd", 50050629632},
        {L"dvd+r", 4700372992},
        {L"dvd-r", 4707319808},
        {L"dvd+r-dl", 8547991552},
        {L"dvd-r-dl", 8543666176},
        {L"bd-r", 25025314816},
        {L"bd-r-dl", 50050629632},
        {L"bd-r-xl", 100103356416},
        {L"bd-r-qxl", 128001769472},
        {L"DVD+R", 0},
        {L"dvd+", 0},
        {L"bd-r-", 0},
        {L"650", 650},
        {L"0650", 650},
        {L"700M", 734003200},
        {L"700m", 734003200},
        {L"4G", 4294967296},
        {L"20k", 20480},
        {L"20K", 20480},
        {L"0", 0},
        {L"000", 0},
        {L"0G", 0},
        {L" 650", 0},
        {L"650 ", 0},
        {L"650MB", 0},
        {L"6.5", 0},
        {L"+650", 0},
        {L"-650", 0},
        {L"650T", 0},
        {L"dvd 5", 0},
        {L"", 0},
        {L"K", 0},
        {L"12kK", 0},
        {L"1K2", 0},
        {L"650\n", 0},
        {L"bd\n", 0},
        {L"\x0663", 0},               // an Arabic-Indic digit: only ASCII digits count
        {L"\xff17\xff10\xff10M", 0},  // fullwidth digits
        {L"0000000000000000000000000001K", 1024},
        {L"72057594037927935", 72057594037927935ull},
        {L"67108863G", 67108863ull << 30},
    };
    for (const case_row& row : cases) {
        // This narrows each wide character to a char, which is enough for a label in the failure
        // output. The parse below gets the wide text itself.
        SCOPED_TRACE(std::string(row.text, row.text + std::wcslen(row.text)));
        EXPECT_EQ(parse_media_size(row.text), row.bytes);
    }
}

// A size that is too large ends in a run_exit, not in the 0 of an unreadable text. The difference
// matters for 17179869184G: 2^34 * 2^30 is 2^64, which wraps to 0 in 64 bits, so an unchecked
// product would pass for a text that is no size.
TEST(media_size, rejects_sizes_the_words_cannot_hold) {
    // 2^56 and more, a product past 64 bits, a digit run past 64 bits, the 64-bit maximum.
    const wchar_t* texts[] = {L"72057594037927936",     L"67108864G",
                              L"18446744073709551615",  L"18446744073709551616",
                              L"17179869184G",          L"999999999999999999999999K",
                              L"0018446744073709551616"};
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(std::string(text, text + std::wcslen(text)));
        try {
            parse_media_size(text);
            // Reached only when the parse returns. Without this line a size wrongly accepted would
            // leave the test green, since the checks are all in the handler.
            ADD_FAILURE() << "accepted";
        } catch (const run_exit& exit) {
            EXPECT_EQ(exit.status, 1);
            EXPECT_EQ(exit.stream, console_stream::err);
            // The message quotes the text as typed, leading zeros and unit letter included. These
            // texts are all shorter than 40 characters, so none is cut.
            EXPECT_EQ(exit.text, std::wstring(L"Error: Media size too large: ") + text +
                                     L" (sizes must be below 72057594037927936 bytes)\n");
        }
    }
}

// The message quotes at most 40 characters of the text: a 131,000-digit size gives one short line.
TEST(media_size, a_long_size_text_is_cut_in_the_message) {
    // The cut starts at the 41st character: 40 nines are quoted whole, 41 give 40 and "...". In
    // the third row the K lies behind the cut and is not shown.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {std::wstring(40, L'9'), std::wstring(40, L'9')},
        {std::wstring(41, L'9'), std::wstring(40, L'9') + L"..."},
        {std::wstring(131000, L'9') + L"K", std::wstring(40, L'9') + L"..."},
        {L"72057594037927936", L"72057594037927936"},
    };
    for (const auto& row : cases) {
        // The trace gives the length, because the text itself can be 131,001 characters long.
        SCOPED_TRACE(row.first.size());
        try {
            parse_media_size(row.first);
            ADD_FAILURE() << "accepted";
        } catch (const run_exit& exit) {
            EXPECT_EQ(exit.text, L"Error: Media size too large: " + row.second +
                                     L" (sizes must be below 72057594037927936 bytes)\n");
        }
    }
}

TEST(media_size, lists_the_accepted_forms) {
    std::wostringstream out;
    // A stream takes the global locale when it is constructed, so the change of the global locale
    // on the next line would not reach this one. Both are set so that no digit separators get into
    // the expected text.
    out.imbue(std::locale::classic());
    std::locale::global(std::locale::classic());
    print_media_sizes(out);
    // The whole text is compared, so a new name, another order or other spacing fails here. The
    // order is not by size: dvd4 comes before the smaller dvd5. Name and number together fill 27
    // columns, as in "cd650", 13 spaces and 9 digits. option_docs_test.cpp also counts the 25
    // names.
    EXPECT_EQ(out.str(),
              L"<number>   number bytes\n"
              L"<number>K  number * 1024 bytes (KiB)\n"
              L"<number>M  number * 1,048,576 bytes (MiB)\n"
              L"<number>G  number * 1,073,741,824 bytes\n"
              L"cd650             681574400 bytes\n"
              L"cd700             737148928 bytes\n"
              L"cd800             829423616 bytes\n"
              L"cd900             912261120 bytes\n"
              L"dvd1             1460288880 bytes\n"
              L"dvd2             2652142305 bytes\n"
              L"dvd3             2920577761 bytes\n"
              L"dvd4             5315022028 bytes\n"
              L"dvd5             4702989189 bytes\n"
              L"dvd9             8536247500 bytes\n"
              L"dvd10            9395240960 bytes\n"
              L"dvd14           13239236689 bytes\n"
              L"dvd18           17072495001 bytes\n"
              L"bdmini           7791181824 bytes\n"
              L"bdminidd        15582363648 bytes\n"
              L"bd              25025314816 bytes\n"
              L"bddd            50050629632 bytes\n"
              L"dvd+r            4700372992 bytes\n"
              L"dvd-r            4707319808 bytes\n"
              L"dvd+r-dl         8547991552 bytes\n"
              L"dvd-r-dl         8543666176 bytes\n"
              L"bd-r            25025314816 bytes\n"
              L"bd-r-dl         50050629632 bytes\n"
              L"bd-r-xl        100103356416 bytes\n"
              L"bd-r-qxl       128001769472 bytes\n");
}

TEST(media_size, listing_groups_digits_under_a_grouping_locale) {
    std::locale grouping;
    try {
        // The constructor throws std::runtime_error when the system lacks the named locale, and
        // the test is then skipped instead of failed.
        grouping = std::locale("en_US.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "locale en_US.UTF-8 is not installed (scripts/setup.sh generates it)";
    }
    // The global locale has to change before the stream below is constructed, since the stream
    // picks it up at that moment.
    const std::locale saved = std::locale::global(grouping);
    std::wostringstream out;
    print_media_sizes(out);
    // Put back before the checks, so that later tests in the same process run under the former
    // locale.
    std::locale::global(saved);
    const std::wstring text = out.str();
    // The separators use up padding: 5 letters, 11 spaces and 11 characters of number are again 27
    // columns. The leading line break ties the match to the start of a line.
    EXPECT_NE(text.find(L"\ncd650           681,574,400 bytes\n"), std::wstring::npos)
        << text.size();
    EXPECT_NE(text.find(L"\nbddd         50,050,629,632 bytes\n"), std::wstring::npos);
}
