// The toolkit's painting parts out every fill of more than a few dozen rows
// to its global thread pool, a part a pool thread, and waits until all are
// done. The widgets of the main window are small: handing the parts over and
// being woken at their end cost more than filling the rows (the main
// window's first paint took twice as long as with the rows filled in place).
// Switched on, work started on the pool from the GUI thread is done there
// and then, before the start returns; work started on other threads goes to
// the pool as before. Off by default.
#pragma once

namespace brevant {

void setGuiThreadPoolWorkInPlace(bool on);

}  // namespace brevant
