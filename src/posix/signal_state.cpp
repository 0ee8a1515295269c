/*
 * Holds the one instance of the state shared with signal handlers.
 */
#include "posix/signal_state.h"

namespace bw::platform {

// Constant-initialized, so signals.cpp's start-up initializer can already write names into it.
constinit SignalState g_signal_state;

}  // namespace bw::platform
