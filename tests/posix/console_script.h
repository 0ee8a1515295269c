#pragma once
// The scripted console session that the terminal tests run through the real console device:
// colours, glyphs, an escape sequence inside text, wrapping and scrolling with row 25 kept,
// key waits, a burst of progress writes and an 80-column last line. Frames are saved at each
// wait and at the end so that a test can hold the terminal against the model.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "console/console.h"

namespace bw::testing {

struct SavedFrame {
  Frame frame;
  CursorPosition start;
};

inline void save_frame(const std::string& path, const Frame& frame, CursorPosition start) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = frame.at(row, column);
        out.put(static_cast<char>(cell.ch)).put(static_cast<char>(cell.attr));
      }
    }
    out.put(static_cast<char>(frame.row)).put(static_cast<char>(frame.column));
    out.put(static_cast<char>(frame.wrap_pending));
    out.put(static_cast<char>(start.row)).put(static_cast<char>(start.column));
  }
  std::rename(part.c_str(), path.c_str());  // whole or not at all, for the test that waits
}

inline bool load_frame(const std::string& path, SavedFrame& saved) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != saved.frame.cells.size() * 2 + 5) return false;
  std::size_t i = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      Cell& cell = saved.frame.at(row, column);
      cell.ch = static_cast<std::uint8_t>(bytes[i++]);
      cell.attr = static_cast<std::uint8_t>(bytes[i++]);
    }
  }
  saved.frame.row = bytes[i++];
  saved.frame.column = bytes[i++];
  saved.frame.wrap_pending = bytes[i++] != 0;
  saved.start.row = bytes[i++];
  saved.start.column = bytes[i++];
  return true;
}

inline const char* const kScriptGlyphs =
    "Glyphs \x01\x02\x03 \xB0\xB1\xB2\xDB \xC9\xCD\xBB \x80\x82\xE1\xFE";
inline const char* const kScriptEscapeName = "Name: \x1b[2J\x1b[31mX";
inline const char* const kScriptRow25 = "Row 25 stays";

inline std::string hex_of(const std::string& key) {
  std::string out;
  char buffer[4];
  for (const char byte : key) {
    std::snprintf(buffer, sizeof buffer, "%s%02X", out.empty() ? "" : " ",
                  static_cast<unsigned char>(byte));
    out += buffer;
  }
  return out.empty() ? "none" : out;
}

// Lines written after a wait, just before the run is ended there: the rows they scroll out of
// the window are the transcript's, not yet written.
inline void write_last_lines(Console& console) {
  for (int line = 1; line <= 30; ++line) {
    console.write("Last " + std::to_string(line));
    console.line_end();
  }
}

// `at_wait` is called with the name of each wait once the terminal shows the model.
inline void run_console_script(Console& console, Video& video, Keyboard& keyboard,
                               const std::function<void(const char*)>& at_wait) {
  console.write("\x0C");
  console.set_colour(12, 0);
  console.place_cursor(25, 1);
  console.write(kScriptRow25);
  console.place_cursor(1, 1);
  console.set_colour(7, 0);
  for (int line = 1; line <= 24; ++line) {
    console.write("Line " + std::to_string(line));
    console.line_end();
  }
  std::string full;
  for (int i = 0; i < 80; ++i) full += static_cast<char>('A' + i % 26);
  console.write(full);  // fills row 24: waits to wrap
  console.write("wrapped");
  console.line_end();
  console.set_colour(14, 0);
  console.write(kScriptGlyphs);
  console.line_end();
  console.set_colour(1, 4);
  console.write("blue on red");
  console.set_colour(6, 0);
  console.write(" brown");
  console.set_colour(26, 9);
  console.write(" blinking light green on blue");
  console.line_end();
  console.set_colour(15, 0);
  console.write(kScriptEscapeName);
  console.write("\x07");
  console.line_end();
  console.set_colour(7, 0);

  const char* const waits[] = {"F5", "Esc"};
  for (const char* name : waits) {
    console.write(std::string("Press ") + name + ": ");
    video.flush(console.frame());
    at_wait(name);
    std::string key;
    while (keyboard.present() && (key = keyboard.poll()).empty()) keyboard.idle();
    console.write(hex_of(key));
    console.line_end();
  }
  console.write("Press Enter: ");
  video.flush(console.frame());
  at_wait("Enter");
  console.wait_for_key();
  console.line_end();

  for (int count = 1; count <= 20000; ++count) {
    console.place_cursor(24, 1);
    console.write("Counted " + std::to_string(count));
  }
  console.line_end();
  console.set_colour(14, 0);
  std::string last(80, '=');
  last.replace(0, 10, " Farewell ");
  console.write(last);  // ends the run waiting to wrap
}

}  // namespace bw::testing
