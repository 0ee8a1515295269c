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
  if (scrolls > 0) {
    if (scrolls < kWindowRows && layout.has_window()) {
      // Real scrolls of the region, so the text moves as it does on the PC; the rows that
      // come in are drawn in full below.
      move_to(out, layout.window_last(), 1);
      out.append(static_cast<std::size_t>(scrolls), '\n');
      for (int row = 1; row + scrolls <= kWindowRows; ++row) {
        std::copy_n(&shown.frame.at(row + scrolls, 1), kColumns, &shown.frame.at(row, 1));
        shown.known[row - 1] = shown.known[row + scrolls - 1];
      }
      for (int row = kWindowRows - scrolls + 1; row <= kWindowRows; ++row) {
        shown.known[row - 1] = false;
      }
    } else {
      for (int row = 1; row <= kWindowRows; ++row) shown.known[row - 1] = false;
    }
  }

  int at_row = 0;  // where the terminal's cursor is after `out`; 0 when not known
  int at_column = 0;
  int attribute = -1;
  const int columns = layout.visible_columns();
  for (int row = 1; row <= kRows; ++row) {
    if (!layout.visible(row)) continue;
    const int terminal_row = layout.terminal_row(row);
    const bool known = shown.known[row - 1];
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = model.at(row, column);
      if (known && shown.frame.at(row, column) == cell) continue;
      if (at_row != terminal_row || at_column != column) move_to(out, terminal_row, column);
      if (cell.attr != attribute) {
        out += sgr_for(cell.attr);
        attribute = cell.attr;
      }
      out += cp437_glyph(cell.ch);
      at_row = terminal_row;
      // With wrap off the cursor stays in the terminal's last column.
      at_column = column < layout.columns ? column + 1 : 0;
    }
    std::copy_n(&model.at(row, 1), kColumns, &shown.frame.at(row, 1));
    shown.known[row - 1] = true;
  }

  int cursor_row, cursor_column;
  cursor_place(layout, model, cursor_row, cursor_column);
  const bool cursor_moved = shown.frame.row != model.row || shown.frame.column != model.column ||
                            shown.frame.wrap_pending != model.wrap_pending;
  if ((!out.empty() || cursor_moved) && (at_row != cursor_row || at_column != cursor_column)) {
    move_to(out, cursor_row, cursor_column);
  }
  shown.frame.row = model.row;
  shown.frame.column = model.column;
  shown.frame.wrap_pending = model.wrap_pending;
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
  output_.finished();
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
