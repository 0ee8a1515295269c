#include "console/terminal_view.h"

#include <algorithm>

#include "base/host_text.h"

namespace bw {

namespace {

// ANSI numbers its colours red, green, yellow, blue...; the PC blue, green, cyan, red...
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void move_to(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

// The model's cursor as a terminal position on the screen.
void cursor_place(const TerminalLayout& layout, const Frame& model, int& row, int& column) {
  const int model_row = model.wrap_pending ? kWindowRows : model.row;
  const int model_column = model.wrap_pending ? kColumns : model.column;
  row = std::clamp(layout.terminal_row(model_row), 1, std::max(1, layout.rows));
  column = std::clamp(model_column, 1, std::max(1, layout.visible_columns()));
}

std::size_t row_index(int model_row) { return static_cast<std::size_t>(model_row - 1); }

void forget_rows(ShownScreen& shown, int first, int last) {
  for (int row = first; row <= last; ++row) shown.known[row_index(row)] = false;
}

// Where the terminal's cursor stands after the bytes built so far, and the attribute it writes
// in: a move or an SGR is sent only when they change. 0 and -1 while not known.
struct Pen {
  int row = 0;
  int column = 0;
  int attribute = -1;
};

// The rows that left the window since the last draw. The terminal's window scrolls as often,
// so that the text moves as it does on the PC, and `shown` moves with it; the rows that come in
// are drawn in full. When the whole window scrolled, or the terminal shows too little of it
// for a scroll region, every row of the window is drawn in full instead.
void scroll_shown(std::string& out, ShownScreen& shown, int scrolls, const TerminalLayout& layout) {
  if (scrolls <= 0) return;
  if (scrolls >= kWindowRows || !layout.has_window()) {
    forget_rows(shown, 1, kWindowRows);
    return;
  }
  move_to(out, layout.window_last(), 1);
  out.append(static_cast<std::size_t>(scrolls), '\n');
  for (int row = 1; row + scrolls <= kWindowRows; ++row) {
    std::copy_n(&shown.frame.at(row + scrolls, 1), kColumns, &shown.frame.at(row, 1));
    shown.known[row_index(row)] = shown.known[row_index(row + scrolls)];
  }
  forget_rows(shown, kWindowRows - scrolls + 1, kWindowRows);
}

// The cells of one model row that the terminal does not show yet, all of them when the row is
// not known; the row is known afterwards.
void draw_row(std::string& out, Pen& pen, ShownScreen& shown, const Frame& model, int row,
              const TerminalLayout& layout) {
  const int terminal_row = layout.terminal_row(row);
  const bool known = shown.known[row_index(row)];
  const int columns = layout.visible_columns();
  for (int column = 1; column <= columns; ++column) {
    const Cell& cell = model.at(row, column);
    if (known && shown.frame.at(row, column) == cell) continue;
    if (pen.row != terminal_row || pen.column != column) move_to(out, terminal_row, column);
    if (cell.attr != pen.attribute) {
      out += sgr_for(cell.attr);
      pen.attribute = cell.attr;
    }
    out += cp437_glyph(cell.ch);
    pen.row = terminal_row;
    // With wrap off the cursor stays in the terminal's last column.
    pen.column = column < layout.columns ? column + 1 : 0;
  }
  std::copy_n(&model.at(row, 1), kColumns, &shown.frame.at(row, 1));
  shown.known[row_index(row)] = true;
}

// The terminal's cursor goes where the model's is, when anything was sent or the model's
// cursor moved.
void place_terminal_cursor(std::string& out, const Pen& pen, ShownScreen& shown, const Frame& model,
                           const TerminalLayout& layout) {
  int cursor_row, cursor_column;
  cursor_place(layout, model, cursor_row, cursor_column);
  const bool cursor_moved = shown.frame.row != model.row || shown.frame.column != model.column ||
                            shown.frame.wrap_pending != model.wrap_pending;
  if ((!out.empty() || cursor_moved) && (pen.row != cursor_row || pen.column != cursor_column)) {
    move_to(out, cursor_row, cursor_column);
  }
  shown.frame.row = model.row;
  shown.frame.column = model.column;
  shown.frame.wrap_pending = model.wrap_pending;
}

}  // namespace

TerminalLayout TerminalLayout::fit(int rows, int columns, int cursor_row) {
  TerminalLayout layout;
  layout.rows = rows > 0 ? rows : kRows;
  layout.columns = columns > 0 ? columns : kColumns;
  if (layout.rows >= kRows) {
    layout.top = std::max(1, std::min(cursor_row, layout.rows - kRows + 1));
  } else {
    layout.top = layout.rows - kRows + 1;  // the bottom of the model, where writing goes on
  }
  return layout;
}

TerminalLayout TerminalLayout::resized(int new_rows, int new_columns) const {
  return fit(new_rows, new_columns, top);
}

bool TerminalLayout::visible(int model_row) const {
  const int row = terminal_row(model_row);
  return row >= 1 && row <= rows;
}

int TerminalLayout::visible_columns() const { return std::min(kColumns, columns); }

int TerminalLayout::window_first() const { return std::max(1, top); }

int TerminalLayout::window_last() const { return std::min(rows, terminal_row(kWindowRows)); }

CursorPosition TerminalLayout::model_position(int terminal_row, int terminal_column) const {
  return {std::clamp(terminal_row - top + 1, 1, kRows), std::clamp(terminal_column, 1, kColumns)};
}

std::string sgr_for(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string out = "\x1b[0;";
  out += std::to_string((foreground & 8 ? 90 : 30) + kAnsiOfPc[foreground & 7]);
  out += ';';
  out += std::to_string(40 + kAnsiOfPc[background]);
  if (attribute & 0x80) out += ";5";
  out += 'm';
  return out;
}

std::string terminal_update(ShownScreen& shown, const Frame& model, int scrolls,
                            const TerminalLayout& layout) {
  std::string out;
  scroll_shown(out, shown, scrolls, layout);
  Pen pen;
  for (int row = 1; row <= kRows; ++row) {
    if (layout.visible(row)) draw_row(out, pen, shown, model, row, layout);
  }
  place_terminal_cursor(out, pen, shown, model, layout);
  return out;
}

std::string terminal_setup(const TerminalLayout& layout, int cursor_row, int cursor_column) {
  std::string out;
  // The model starts blank: what the terminal shows in its rows above the cursor (and left of
  // it) is scrolled up into the history rather than painted over.
  const int room =
      std::min(layout.rows, cursor_row - layout.window_first() + (cursor_column > 1 ? 1 : 0));
  if (room > 0) {
    move_to(out, layout.rows, 1);
    out.append(static_cast<std::size_t>(room), '\n');
  }
  out += terminal_retake(layout, false);
  return out;
}

std::string terminal_retake(const TerminalLayout& layout, bool erase) {
  std::string out = erase ? "\x1b[0m\x1b[2J" : "";
  out += "\x1b[?7l";
  if (layout.has_window()) {
    out += "\x1b[";
    out += std::to_string(layout.window_first());
    out += ';';
    out += std::to_string(layout.window_last());
    out += 'r';
  }
  return out;
}

std::string terminal_restore(const TerminalLayout& layout, const Frame& model) {
  std::string out = "\x1b[r\x1b[0m\x1b[?7h";
  if (model.wrap_pending && layout.visible(kWindowRows) && layout.columns >= kColumns) {
    // Rewriting the last cell with wrap on leaves the terminal itself waiting to wrap, so
    // whatever the shell writes next starts a new line, as the model's next byte would.
    const Cell& cell = model.at(kWindowRows, kColumns);
    move_to(out, layout.terminal_row(kWindowRows), kColumns);
    out += sgr_for(cell.attr);
    out += cp437_glyph(cell.ch);
    out += "\x1b[0m";
    return out;
  }
  int row, column;
  cursor_place(layout, model, row, column);
  move_to(out, row, column);
  if (model.wrap_pending || model.column != 1) out += "\r\n";
  return out;
}

void TerminalView::row_scrolled_off() {
  if (scrolls_ < kWindowRows) ++scrolls_;  // beyond that everything is drawn afresh anyway
}

void TerminalView::beep() {
  if (!finished_) output_.write("\a");
}

void TerminalView::finish(const Frame& frame) {
  if (finished_) return;
  give_back(frame);
  finished_ = true;
  output_.end_take_over();
}

void TerminalView::give_back(const Frame& frame) {
  if (given_back_ || finished_) return;
  draw(frame);
  output_.write(terminal_restore(layout_, frame));
  given_back_ = true;
}

void TerminalView::take_again(const TerminalLayout& layout, bool erase) {
  layout_ = layout;
  shown_.known.fill(false);
  scrolls_ = 0;
  given_back_ = false;
  output_.write(terminal_retake(layout_, erase));
}

void TerminalView::draw(const Frame& frame) {
  if (finished_ || given_back_) return;
  try {
    const std::string bytes = terminal_update(shown_, frame, scrolls_, layout_);
    scrolls_ = 0;
    if (!bytes.empty()) output_.write(bytes);
  } catch (...) {
    // Cut short, `shown_` may hold rows that never reached the terminal.
    shown_.known.fill(false);
    throw;
  }
}

}  // namespace bw
