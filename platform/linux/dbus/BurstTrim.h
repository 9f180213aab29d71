#pragma once

#include <gio/gio.h>

namespace lm {

// Gives the memory a burst of bus traffic left behind back to the system. A client that sends
// thousands of calls at once, or a few huge ones, makes GDBus's thread and the main loop
// allocate tens of MB that the C library keeps in its free lists after the burst: RssAnon
// stayed at 16-119 MB where the program idles at 1.5. Once a burst's worth (a thousand
// messages or a MB) has come in through `connection` and the traffic has then been quiet for
// a second, malloc_trim hands the free pages back. Ordinary traffic (a host reading the menu
// now and then) adds up to a trim after a long while; nothing runs in between. Lasts as
// long as the connection.
//
// What stays is GDBus's own read buffer: it grows to the largest message the connection has
// received and is kept until the connection closes.
void trimAfterBursts(GDBusConnection* connection);

}  // namespace lm
