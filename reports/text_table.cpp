/*
 * Fits a table of text into a given width on the screen and wraps single lines to one. Widths are
 * measured first, from the head and the widest line of the cells; layout_of then settles once
 * which columns show, how wide they are and which go under their rows, and the rows are put out by
 * that layout. fit_table does this for a table held whole, while fitted_table keeps the layout so
 * that rows can be put one at a time. Widths are display columns, not bytes, so a wide character
 * counts as two.
 */
#include "reports/text_table.h"

#include <algorithm>
#include <numeric>

#include "console/words.h"

namespace {

// A word column is cut no narrower than this, unless it is narrower.
constexpr std::size_t narrowest_word = 8;

using cell_lines = std::vector<std::string>;

// There is at least one line, even for an empty cell, and a newline at the end adds an empty one:
// "a\n" gives "a" and "".
cell_lines lines_of(const std::string& cell)
{
    cell_lines lines;
    std::size_t from = 0;
    for (std::size_t end = 0; (end = cell.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(cell.substr(from, end - from));
    lines.push_back(cell.substr(from));
    return lines;
}

// A head of two words or more on two lines, its first word above.
cell_lines head_lines(const std::string& head, bool two_lines)
{
    const std::size_t space = head.find(' ');
    if (!two_lines)
        return {head};
    // A head of one word goes on the lower line, level with the last words of the others. "Right
    // at once" becomes "Right" over "at once".
    if (space == std::string::npos)
        return {"", head};
    return {head.substr(0, space), head.substr(space + 1)};
}

std::size_t widest(const cell_lines& lines)
{
    std::size_t width = 0;
    for (const std::string& line : lines)
        width = std::max(width, display_width(line));
    return width;
}

// Both flags have an entry for each column. A column in `below` has `shown` false, so it takes no
// width in the row itself.
struct layout {
    std::vector<bool> shown;
    std::vector<std::size_t> widths;
    bool two_line_head = false;
    std::vector<bool> below; // columns put under their rows
};

// Under its row, a column's lines start here.
constexpr std::string_view below_indent = "      ";

// The widest line of a cell, without a list of its lines.
std::size_t widest_line(std::string_view cell)
{
    std::size_t width = 0;
    for (std::size_t from = 0;;) {
        const std::size_t end = cell.find('\n', from);
        // When no newline is left, npos as the length takes the rest of the cell.
        width = std::max(width, display_width(cell.substr(from, end == std::string_view::npos ? end : end - from)));
        if (end == std::string_view::npos)
            return width;
        from = end + 1;
    }
}

// The width each column needs to show its head and cells uncut. `body` may be shorter than the
// head, as with a table of no rows; the missing columns then count as 0 and the head alone
// decides.
std::vector<std::size_t> natural_widths(const std::vector<std::string>& head, std::vector<std::size_t> body,
                                        bool two_line_head)
{
    body.resize(head.size(), 0);
    for (std::size_t i = 0; i < head.size(); ++i)
        body[i] = std::max(body[i], widest(head_lines(head[i], two_line_head)));
    return body;
}

// The gap before a column counts with it, so hiding a column gives back both.
std::size_t total_of(const layout& laid, const std::vector<text_column>& columns)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (laid.shown[i])
            total += display_width(columns[i].gap) + laid.widths[i];
    return total;
}

// Puts under their rows the columns that may go there, then leaves out
// the columns that may be left out, lowest first, until the table fits.
void drop_columns(layout& laid, const std::vector<text_column>& columns, std::size_t room)
{
    // The total is worked out again for each column, so moving stops as soon as the table fits.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].below && total_of(laid, columns) > room) {
            laid.shown[i] = false;
            laid.below[i] = true;
        }
    std::vector<std::size_t> order(columns.size());
    std::iota(order.begin(), order.end(), 0);
    // Lowest `drop` goes first, and the stable sort makes the leftmost go first among equals. A
    // `drop` of 0 means the column is never left out, so the table may still be wider than the
    // room.
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return columns[i].drop; });
    for (std::size_t i : order)
        if (columns[i].drop != 0 && total_of(laid, columns) > room)
            laid.shown[i] = false;
}

// The word columns' room shared out, a column at a time, up to each one's
// widest word.
void share_room(layout& laid, const std::vector<text_column>& columns, const std::vector<std::size_t>& natural,
                std::size_t room)
{
    // One display column to each in turn keeps the sharing even. Widths of 8 and 8 that want 12
    // and 20, with 10 to spare, end as 12 and 14. `grew` ends the loop once nothing can use more,
    // though room is left.
    for (bool grew = true; grew && total_of(laid, columns) < room;) {
        grew = false;
        for (std::size_t i = 0; i < columns.size() && total_of(laid, columns) < room; ++i)
            if (laid.shown[i] && columns[i].cuts && laid.widths[i] < natural[i]) {
                ++laid.widths[i];
                grew = true;
            }
    }
}

// The head on one line if the table fits so, with its words cut if need
// be; else on two lines, with columns left out if need be.
layout layout_of(const std::vector<std::string>& head, const std::vector<std::size_t>& body,
                 const std::vector<text_column>& columns, std::size_t room)
{
    layout laid{std::vector<bool>(columns.size(), true), {}, false, std::vector<bool>(columns.size(), false)};
    std::vector<std::size_t> natural;
    for (bool two_lines : {false, true}) {
        laid.two_line_head = two_lines;
        natural = natural_widths(head, body, two_lines);
        laid.widths = natural;
        // At their natural widths nothing is cut, so there is nothing to share out either.
        if (total_of(laid, columns) <= room)
            return laid;
        // Columns that may be cut start from their least width: 8, or less if their text is
        // narrower, but no less than their head. A natural 20 under a head of 4 starts at 8, under
        // a head of 11 at 11.
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].cuts)
                laid.widths[i] = std::max(std::min(natural[i], narrowest_word), widest(head_lines(head[i], two_lines)));
        if (total_of(laid, columns) <= room)
            break;
    }
    // Reached with the narrow widths in place. If they fit, this changes nothing and share_room
    // hands the spare room back; if not, columns go first and what they free is shared among the
    // rest.
    drop_columns(laid, columns, room);
    share_room(laid, columns, natural, room);
    return laid;
}

// The last column gets no spaces after it when it is set to the left.
std::string padded(const std::string& text, std::size_t width, char side, bool last)
{
    const std::string shown = display_width(text) > width ? cut_to(text, width) : text;
    // Measured again after the cut, which can come out narrower than asked: three wide characters
    // cut to 4 leave one and the ellipsis, 3 in all, and one space of padding. The min keeps the
    // subtraction from wrapping.
    const std::string pad(width - std::min(width, display_width(shown)), ' ');
    return side == 'r' ? pad + shown : shown + (last ? "" : pad);
}

// Appends `text` as padded() makes it, without a string of its own.
void append_padded(std::string& out, const std::string& text, std::size_t width, char side, bool last)
{
    const std::size_t shown = display_width(text);
    // A string of its own is made just for text that must be cut; past this point width - shown
    // can't go below zero.
    if (shown > width) {
        out += padded(text, width, side, last);
        return;
    }
    if (side == 'r')
        out.append(width - shown, ' ');
    out += text;
    if (side != 'r' && !last)
        out.append(width - shown, ' ');
}

void put_row(std::vector<std::string>& out, const std::vector<cell_lines>& cells, const layout& laid,
             const std::vector<text_column>& columns, bool is_head)
{
    // The row is as tall as its tallest shown cell, and shorter cells are filled up with empty
    // lines. Hidden columns don't count, or they would add blank lines.
    std::size_t height = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (laid.shown[i])
            height = std::max(height, cells[i].size());
    std::size_t last = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (laid.shown[i])
            last = i;
    for (std::size_t at = 0; at < height; ++at) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (laid.shown[i])
                line += columns[i].gap
                        + padded(at < cells[i].size() ? cells[i][at] : "", laid.widths[i], columns[i].side, i == last);
        // For a line of nothing but spaces the search gives npos, and npos + 1 is 0, so the whole
        // line goes.
        line.erase(line.find_last_not_of(' ') + 1);
        // Drops blank lines from a taller row, such as the upper head line when the heads have one
        // word each. A row of one blank line stays, so the row isn't lost.
        if (!line.empty() || height == 1)
            out.push_back(line);
    }
    // These lines are neither padded nor cut, so they may run past the room. The head skips them,
    // which leaves such columns without a heading.
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (laid.below[i] && !is_head)
            std::ranges::transform(cells[i], std::back_inserter(out),
                                   [](const std::string& line) { return std::string(below_indent) + line; });
}

} // namespace

std::vector<std::string> fit_table(const std::vector<std::vector<std::string>>& rows,
                                   const std::vector<text_column>& columns, std::size_t room)
{
    // The first row is the head, so there must be one. It is measured apart, by layout_of, as its
    // width depends on how many lines it takes.
    std::vector<std::size_t> body(rows.front().size(), 0);
    for (std::size_t r = 1; r < rows.size(); ++r)
        widen_to_row(body, rows[r]);
    const layout laid = layout_of(rows.front(), body, columns, room);
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<cell_lines> cells;
        std::ranges::transform(rows[r], std::back_inserter(cells), [&](const std::string& cell) {
            return r == 0 ? head_lines(cell, laid.two_line_head) : lines_of(cell);
        });
        put_row(out, cells, laid, columns, r == 0);
    }
    return out;
}

// Widths only grow, so calling this row after row leaves the widest line seen in each column.
void widen_to_row(std::vector<std::size_t>& widths, const std::vector<std::string>& row)
{
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i)
        widths[i] = std::max(widths[i], widest_line(row[i]));
}

// Joins widths measured over separate parts of a table; the order of joining makes no difference.
void widen(std::vector<std::size_t>& widths, const std::vector<std::size_t>& more)
{
    widths.resize(std::max(widths.size(), more.size()), 0);
    for (std::size_t i = 0; i < more.size(); ++i)
        widths[i] = std::max(widths[i], more[i]);
}

// Wraps the file's own layout, so that the class can hold one through a pointer without its fields
// being known outside.
struct fitted_table::layout : ::layout {};

// layout_of reads head_ and columns_, not the parameters, as `columns` has been moved from by
// then. Members are set up in the order the class declares them, so these two must be declared
// before laid_.
fitted_table::fitted_table(const std::vector<std::string>& head, const std::vector<std::size_t>& body,
                           std::vector<text_column> columns, std::size_t room)
    : head_(head), columns_(std::move(columns)), laid_(std::make_unique<layout>(layout{layout_of(head_, body, columns_, room)}))
{
}

// Defined here because the unique_ptr has to see the whole of `layout` to delete it.
fitted_table::~fitted_table() = default;

namespace {

void append_lines(std::string& out, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
}

} // namespace

// As ::put_row puts a row whose cells are one line each, without a list
// of lines for each cell, as a district's table has a million rows.
void fitted_table::put_one_line_row(const std::vector<std::string>& row, std::string& out) const
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (laid_->shown[i])
            last = i;
    // `out` already holds earlier rows, so the trimming below must not reach back past this point.
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < row.size(); ++i)
        if (laid_->shown[i]) {
            out += columns_[i].gap;
            append_padded(out, row[i], laid_->widths[i], columns_[i].side, i == last);
        }
    const std::size_t kept = out.find_last_not_of(' ');
    // If the row is all spaces, the search stops in earlier text or finds nothing, and the row is
    // cut back to its start.
    out.erase(kept == std::string::npos || kept < start ? start : kept + 1);
    out += '\n';
    for (std::size_t i = 0; i < row.size(); ++i)
        if (laid_->below[i]) {
            out += below_indent;
            out += row[i];
            out += '\n';
        }
}

// Goes by the same layout as the rows, so the columns line up although head and rows are put out
// by separate calls.
void fitted_table::put_head(std::string& out) const
{
    std::vector<cell_lines> cells;
    std::ranges::transform(head_, std::back_inserter(cells),
                           [this](const std::string& cell) { return head_lines(cell, laid_->two_line_head); });
    std::vector<std::string> lines;
    ::put_row(lines, cells, *laid_, columns_, true);
    append_lines(out, lines);
}

void fitted_table::put_row(const std::vector<std::string>& row, std::string& out) const
{
    // The quick way holds only for cells of one line; a single newline anywhere sends the row
    // through the lists of lines.
    if (std::ranges::none_of(row, [](const std::string& cell) { return cell.find('\n') != std::string::npos; })) {
        put_one_line_row(row, out);
        return;
    }
    std::vector<cell_lines> cells;
    cells.reserve(row.size());
    std::ranges::transform(row, std::back_inserter(cells), lines_of);
    std::vector<std::string> lines;
    ::put_row(lines, cells, *laid_, columns_, false);
    append_lines(out, lines);
}

std::string cut_to(std::string_view utf8, std::size_t width)
{
    if (display_width(utf8) <= width)
        return std::string(utf8);
    std::string cut;
    std::size_t used = 0;
    bool full = false;
    for_each_code_point(utf8, [&](char32_t point) {
        std::string one;
        append_utf8(one, point);
        // A character is kept only if a column remains for the ellipsis: "abcdef" cut to 4 is
        // "abc…". `full` stays set, so a narrow character after a wide one that didn't fit can't
        // slip in.
        full = full || used + display_width(one) + 1 > width;
        if (!full) {
            cut += one;
            used += display_width(one);
        }
    });
    // A width of 1 leaves the ellipsis alone, and 0 leaves nothing.
    return width == 0 ? "" : cut + "\u2026";
}

namespace {

// The pieces a line may be broken between: a run of spaces, a run of
// other characters, or one wide character, which may stand at a line's
// start or end with no space.
std::vector<std::string> pieces_of(std::string_view utf8)
{
    std::vector<std::string> pieces;
    enum class kind { none, space, word, wide } last = kind::none;
    for_each_code_point(utf8, [&](char32_t point) {
        std::string one;
        append_utf8(one, point);
        const kind now = point == ' ' ? kind::space : display_width(one) == 2 ? kind::wide : kind::word;
        // Wide characters are never joined, so a line can break between any two of them.
        if (now == last && now != kind::wide)
            pieces.back() += one;
        else
            pieces.push_back(one);
        last = now;
    });
    // A count stays with the word it counts: "1 test", "20 days".
    std::vector<std::string> kept;
    // After a piece ending in a digit, the space and the next word are joined to it: "in", " ",
    // "20", " ", "days" becomes "in", " ", "20 days". A wide character after the space isn't
    // joined, and neither is a space with nothing after it.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool count = !kept.empty() && kept.back().back() >= '0' && kept.back().back() <= '9';
        if (count && pieces[i].front() == ' ' && i + 1 < pieces.size() && display_width(pieces[i + 1]) != 2) {
            kept.back() += pieces[i] + pieces[i + 1];
            ++i;
        } else {
            kept.push_back(pieces[i]);
        }
    }
    return kept;
}

} // namespace

// Later lines are set in 2 further than the first. With a room of 10, "  alpha beta gamma" becomes
// "  alpha", "    beta" and "    gamma".
std::vector<std::string> wrapped(std::string_view utf8, std::size_t room)
{
    // A text of spaces alone, or an empty one, has no such position; the min makes all of it the
    // indent, and one line comes back.
    const std::size_t indent = std::min(utf8.find_first_not_of(' '), utf8.size());
    const std::string next_indent(indent + 2, ' ');
    std::vector<std::string> lines{std::string(utf8.substr(0, indent))};
    std::string space;
    for (const std::string& piece : pieces_of(utf8.substr(indent))) {
        if (piece.front() == ' ') {
            // Spaces are held back until a piece follows on the same line, so none are left at a
            // break or at the end.
            space = piece;
            continue;
        }
        // A line with just its indent takes the next piece whatever its width; otherwise a long
        // piece would leave an empty line before it.
        const bool started = display_width(lines.back()) > (lines.size() == 1 ? indent : next_indent.size());
        if (started && display_width(lines.back()) + display_width(space) + display_width(piece) > room) {
            lines.push_back(next_indent);
            space.clear();
        }
        // What is left of the room, without wrapping below zero. A piece wider than a whole line
        // is cut to it with an ellipsis, and at least 1 column is given so that some mark of the
        // piece shows even when the indent fills the room.
        const std::size_t left = room - std::min(room, display_width(lines.back()) + display_width(space));
        lines.back() += space + cut_to(piece, std::max<std::size_t>(left, 1));
        space.clear();
    }
    return lines;
}
