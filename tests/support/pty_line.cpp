/*
 * Opens a pseudo-terminal pair, keeps only the far side's descriptor, and compares the line's
 * later settings, read through it, with a copy taken at opening.
 */
#include "pty_line.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

namespace bw::testing {

PtyLine::PtyLine() {
  int near_side = -1;
  char name[256] = {};
  if (::openpty(&far_side_, &near_side, name, nullptr, nullptr) != 0) {
    far_side_ = -1;
    return;
  }
  // Only the program holds the near side open, so that its close is the line's.
  ::close(near_side);
  name_.assign(name, ::strnlen(name, sizeof name));
  ::tcgetattr(far_side_, &found_);
}

PtyLine::~PtyLine() { hang_up(); }

void PtyLine::hang_up() {
  // The destructor calls this again after an explicit hang-up; the -1 stops a second close from
  // hitting a reused descriptor number.
  if (far_side_ >= 0) ::close(far_side_);
  far_side_ = -1;
}

int PtyLine::waiting() const {
  int bytes = 0;
  return ::ioctl(far_side_, FIONREAD, &bytes) == 0 ? bytes : 0;
}

void PtyLine::expect_settings_as_found() const {
  termios now{};
  // A failed read returns here, before zeroed settings are compared.
  ASSERT_EQ(::tcgetattr(far_side_, &now), 0);
  EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&found_));
  EXPECT_EQ(now.c_cflag, found_.c_cflag);
  EXPECT_EQ(now.c_iflag, found_.c_iflag);
  EXPECT_EQ(now.c_oflag, found_.c_oflag);
  EXPECT_EQ(now.c_lflag, found_.c_lflag);
}

}  // namespace bw::testing
