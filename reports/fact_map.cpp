/*
 * Draws the arithmetic facts as SVG grids, one for additions and one for subtractions, with a key
 * below them. Each of the two public writers builds a map_key, which sorts a fact into one of the
 * key's entries, and a function that gives a fact's square; write_maps takes both and draws the
 * two grids from them. The map_key feeds only the spoken description, so its sorting must agree
 * with the squares drawn. The additions must come first, since their grid defines the hatching
 * that later squares and the key refer to by id.
 */
#include "reports/fact_map.h"

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "reports/report_parts.h"

namespace {

// Sizes are in the units of a map's viewBox: 24 + 26 * 12 + 4 = 340 wide and 18 + 50 * 12 + 4 =
// 622 high. The room at the left and top holds the row and column numbers.
constexpr int cell = 12;
constexpr int left = 24;
constexpr int top = 18;
constexpr int seconds = 26;
constexpr int firsts = 50;
constexpr int map_width = left + seconds * cell + 4;
constexpr int map_height = top + firsts * cell + 4;

// A square as a map draws it: its fill, its mark and the mark's colour,
// and its <title>.
struct square {
    std::string_view fill;
    std::string mark; // empty: none, and the hatching
    std::string_view ink;
    std::string title;
};

// From light to dark, so that the bands keep their order in grey too.
constexpr std::array<std::string_view, 5> band_fills = {"#f7fbff", "#c6dbef", "#6baed6", "#2171b5", "#08306b"};
// The same grey as the ground of the hatching. Squares with this fill have no mark, so rect paints
// the pattern in its place.
constexpr std::string_view unanswered_fill = "#bdbdbd";

// The maps' styles are their own, so that a page without them keeps its
// style sheet as it is; the colours stay on paper.
constexpr std::string_view map_style = "width: 22em; max-width: 100%; print-color-adjust: exact;";
constexpr std::string_view key_style =
    "list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.4em 1.2em;";

std::string number(int value)
{
    return std::to_string(value);
}

// The group holds both the rectangle and its mark, so that the title belongs to the two together;
// an empty title, as in the key, leaves the element out. The rectangle is one unit smaller than
// its cell, which leaves a thin gap between neighbours.
std::string rect(int x, int y, const square& each)
{
    std::string out = (each.title.empty() ? "<g>" : "<g><title>" + escaped(each.title) + "</title>") + "<rect x=\"" + number(x)
                      + "\" y=\"" + number(y)
                      + "\" width=\"" + number(cell - 1) + "\" height=\"" + number(cell - 1) + "\" fill=\""
                      + (each.mark.empty() ? std::string("url(#hatch)") : std::string(each.fill)) + "\"/>";
    // An empty mark has already chosen the hatching as the fill above, and gets no text either.
    if (!each.mark.empty())
        out += "<text x=\"" + number(x + cell / 2) + "\" y=\"" + number(y + cell - 3)
               + "\" text-anchor=\"middle\" font-size=\"8\" fill=\"" + std::string(each.ink) + "\">" + escaped(each.mark)
               + "</text>";
    return out + "</g>\n";
}

constexpr std::string_view hatch = "<defs><pattern id=\"hatch\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">"
                                  "<rect width=\"4\" height=\"4\" fill=\"#bdbdbd\"/>"
                                  "<path d=\"M0,4 L4,0\" stroke=\"#555\" stroke-width=\"0.8\"/></pattern></defs>\n";

// What a map's key tells apart, and which of its entries a fact is.
struct map_key {
    std::vector<std::string> entries;
    // Must give an index below entries.size(), as figures_of counts with it unchecked.
    std::function<std::size_t(int fact)> entry_of;
};

// The map's figures in words, for whoever can't see its squares: for each
// kind of `operation`'s facts, how many there are and how many of them
// each entry of the key holds.
std::string figures_of(char operation, language words, const map_key& key)
{
    std::string out;
    // Goes through the facts once for each kind, and passes over the kinds that the operation has
    // none of, so that the additions' text doesn't list subtraction kinds with zeros.
    for (int kind = 0; kind < kind_count; ++kind) {
        std::vector<int> counts(key.entries.size());
        int facts = 0;
        for (int fact = 0; fact < fact_count; ++fact)
            if (fact_at(fact).operation == operation && static_cast<int>(kind_of_fact(fact)) == kind) {
                ++facts;
                ++counts[key.entry_of(fact)];
            }
        if (facts == 0)
            continue;
        // The separator comes only before a second or later kind, as `out` is still empty at the
        // first.
        out += (out.empty() ? "" : text_of(label::reason_separator, words)) + kind_name(static_cast<fact_kind>(kind), words)
               + text_of(label::colon, words) + count_of(label::map_facts, words, static_cast<std::uint64_t>(facts));
        for (std::size_t entry = 0; entry < counts.size(); ++entry)
            out += text_of(label::list_separator, words) + key.entries[entry] + " " + number(counts[entry]);
    }
    return out;
}

// One map of `operation`'s facts, each square from `square_of`.
// The hatching is defined in the first map alone, as an id is one a page.
void write_map(std::string& page, char operation, const std::string& name, const std::string& figures,
               const std::function<square(int fact)>& square_of)
{
    page += "<svg class=\"map\" style=\"" + std::string(map_style) + "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
            + number(map_width) + " " + number(map_height) + "\" role=\"img\" aria-label=\"" + escaped(name) + "\">\n<desc>"
            + escaped(figures) + "</desc>\n";
    if (operation == '+')
        page += hatch;
    // Column numbers stand at 0, 5, 10 and so on to 25, each centred over its column.
    for (int second = 0; second < seconds; second += 5)
        page += "<text x=\"" + number(left + second * cell + cell / 2) + "\" y=\"" + number(top - 6)
                + "\" text-anchor=\"middle\" font-size=\"9\">" + number(second) + "</text>\n";
    for (int first = 0; first < firsts; ++first) {
        if (first % 5 == 0)
            page += "<text x=\"" + number(left - 4) + "\" y=\"" + number(top + first * cell + cell - 3)
                    + "\" text-anchor=\"end\" font-size=\"9\">" + number(first) + "</text>\n";
        // A pair of numbers that is no fact has a negative index, and its place in the grid stays
        // blank.
        for (int second = 0; second < seconds; ++second)
            if (const int fact = fact_index(first, operation, second); fact >= 0)
                page += rect(left + second * cell, top + first * cell, square_of(fact));
    }
    page += "</svg>\n";
}

void write_maps(std::string& page, language words, const map_key& key, const std::function<square(int fact)>& square_of)
{
    page += "<div class=\"maps\" style=\"display: flex; flex-wrap: wrap; gap: 1em;\">\n";
    // The order matters: write_map defines the hatching with '+', and the subtractions' squares
    // use it.
    for (const auto& [operation, name] : {std::pair{'+', label::addition_map}, std::pair{'-', label::subtraction_map}}) {
        page += "<figure style=\"margin: 0;\">\n<figcaption>" + escaped(text_of(name, words)) + "</figcaption>\n";
        write_map(page, operation, text_of(name, words), figures_of(operation, words, key), square_of);
        page += "</figure>\n";
    }
    page += "</div>\n";
}

// A key's entry: its square as the map draws it, and its words.
void write_key_entry(std::string& page, const square& each, const std::string& words)
{
    page += "<li><svg class=\"key\" style=\"display: inline-block; vertical-align: middle; width: 16px; "
            "print-color-adjust: exact;\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 12 12\" width=\"16\" "
            "height=\"16\" aria-hidden=\"true\">"
            + rect(0, 0, each) + "</svg> " + escaped(words) + "</li>\n";
}

// Band 0 is for no pupil at all, and 1 to 4 are the quarters of the class. Of 24 pupils, 1 gives 1
// + 4 / 24 = 1, 7 give 1 + 28 / 24 = 2, and all 24 would give 5 but for the limit of 3 on the
// quotient, so they share band 4 with the rest of the top quarter. `pupils` must not be 0 when
// `mastered` isn't; the product is taken in 64 bits so that it can't overflow.
int band_of(std::uint32_t mastered, std::uint32_t pupils)
{
    if (mastered == 0)
        return 0;
    return 1 + static_cast<int>(std::min<std::uint64_t>(3, std::uint64_t{mastered} * 4 / pupils));
}

// The band's number is its mark, and so tells the bands apart without colour. The two darkest
// fills take white ink to keep it readable.
square band_square(int band, std::string title)
{
    return {band_fills[band], number(band), band >= 3 ? "#ffffff" : "#000000", std::move(title)};
}

// In the order of band_of's results, which index it; a change to the bands there must be made here
// too.
constexpr std::array<std::string_view, 5> band_words = {"0%", "1-24%", "25-49%", "50-74%", "75-100%"};

} // namespace

void write_class_fact_map(std::string& page, const class_mastery& summary, language words)
{
    const auto pupils = static_cast<std::uint32_t>(summary.pupils.size());
    page += "<h2>" + escaped(text_of(label::fact_map, words)) + "</h2>\n<p>" + escaped(text_of(label::fact_map_note, words))
            + "</p>\n";
    // Entry 0 is for facts nobody answered, and band b is entry b + 1, so the bands must be added
    // below in their own order.
    map_key key{{text_of(label::not_answered, words)}, [&](int fact) -> std::size_t {
                    const fact_across& across = summary.facts[static_cast<std::size_t>(fact)];
                    return across.answered_by == 0 ? 0 : 1 + static_cast<std::size_t>(band_of(across.mastered_by, pupils));
                }};
    for (const std::string_view band : band_words)
        key.entries.push_back(std::string(band) + " " + text_of(label::mastered, words));
    write_maps(page, words, key, [&](int fact) {
        const fact_across& across = summary.facts[static_cast<std::size_t>(fact)];
        std::string title = text_of(across.answers == 1 ? label::cell_title_one : label::cell_title, words,
                                    {fact_text(fact_at(fact)), number(static_cast<int>(across.mastered_by)),
                                     number(static_cast<int>(pupils)), std::to_string(across.answers)});
        // Tested before the band, as a fact nobody answered would otherwise fall into band 0 and
        // look like one that was answered but mastered by no pupil.
        if (across.answered_by == 0)
            return square{unanswered_fill, "", "", std::move(title)};
        return band_square(band_of(across.mastered_by, pupils), std::move(title));
    });
    page += "<p>" + escaped(text_of(label::legend, words)) + "</p>\n<ul class=\"key\" style=\"" + std::string(key_style) + "\">\n";
    write_key_entry(page, {unanswered_fill, "", "", ""}, text_of(label::not_answered, words));
    for (int band = 0; band < 5; ++band)
        write_key_entry(page, band_square(band, ""), std::string(band_words[band]) + " " + text_of(label::mastered, words));
    page += "</ul>\n";
}

void write_pupil_fact_map(std::string& page, const pupil_mastery& pupil, language words)
{
    // Both arrays are indexed by the value of a fact_state, so their order must follow it. The
    // first letter only fills its place: a new fact's square has no mark.
    constexpr label letters[state_count] = {label::new_fact, label::letter_learning, label::letter_fluent,
                                            label::letter_mastered};
    constexpr label names[state_count] = {label::new_fact, label::learning, label::fluent, label::mastered};
    auto state_square = [&](fact_state state, std::string title) {
        const int at = static_cast<int>(state);
        if (state == fact_state::new_fact)
            return square{unanswered_fill, "", "", std::move(title)};
        // Skips the two lightest fills, so that the three states stand well apart: index 1 takes
        // band_fills[2], and index 3 takes band_fills[4], the last. White ink starts at index 2.
        return square{band_fills[at + 1], text_of(letters[at], words), at + 1 >= 3 ? "#ffffff" : "#000000",
                      std::move(title)};
    };
    page += "<h2>" + escaped(text_of(label::student_map, words)) + "</h2>\n<p>"
            + escaped(text_of(label::student_map_note, words)) + "</p>\n";
    // The state's value is itself the entry's index, as the entries are added from `names` in the
    // same order.
    map_key key{{}, [&](int fact) {
                    return static_cast<std::size_t>(state_of(pupil.facts[static_cast<std::size_t>(fact)]));
                }};
    for (const label name : names)
        key.entries.push_back(text_of(name, words));
    write_maps(page, words, key, [&](int fact) {
        const fact_state state = state_of(pupil.facts[static_cast<std::size_t>(fact)]);
        return state_square(state, fact_text(fact_at(fact)) + ": " + text_of(names[static_cast<int>(state)], words));
    });
    page += "<p>" + escaped(text_of(label::legend, words)) + "</p>\n<ul class=\"key\" style=\"" + std::string(key_style) + "\">\n";
    // The key's squares come from the same function as the map's, with no title, so the two can't
    // come to differ in colour or letter.
    for (int at = 0; at < state_count; ++at)
        write_key_entry(page, state_square(static_cast<fact_state>(at), ""), text_of(names[at], words));
    page += "</ul>\n";
}
