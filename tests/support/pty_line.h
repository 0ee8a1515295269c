#pragma once
// A pseudo-terminal standing in for a serial line: the program opens its near side by name,
// the test holds the far side, and the line's settings as they were found are kept so that the
// test can tell whether the program gave them back.
#include <termios.h>

#include <string>

namespace bw::testing {

class PtyLine {
 public:
  PtyLine();
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // False when no pseudo-terminal could be had; the test then skips.
  bool opened() const { return far_side_ >= 0; }
  // The near side's name, for BWLOGSUM_COMn.
  const std::string& name() const { return name_; }
  int far_side() const { return far_side_; }
  // The bytes written to the line that the far side has not read.
  int waiting() const;
  // Fails the test, without ending it, for each setting that is not as it was found.
  void expect_settings_as_found() const;
  // The far side goes away, as a device that is unplugged: the near side's writes then fail.
  void hang_up();

 private:
  int far_side_ = -1;
  std::string name_;
  termios found_{};
};

}  // namespace bw::testing
