// Thread message queues on Windows: the thread's own message queue.
#include "pexolin/platform/ThreadQueue.h"

#include <windows.h>

namespace pexolin {
namespace platform {

ThreadQueue::ThreadQueue() {
    MSG msg;
    // Peeking makes the system create the calling thread's queue.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    id_ = GetCurrentThreadId();
}

// The thread's queue lives as long as the thread: what is still queued for
// it (posts that came after the quit message) is taken out here, so that a
// later queue on the same thread starts empty, as a new queue does on Linux.
ThreadQueue::~ThreadQueue() {
    MSG msg;
    // A window handle of -1 takes only the thread's own messages.
    while (PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) {
    }
}

bool ThreadQueue::Get(ThreadMessage& out) {
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) return false;
    TranslateMessage(&msg);
    out.message = msg.message;
    out.wParam = msg.wParam;
    out.lParam = msg.lParam;
    if (msg.hwnd != nullptr) DispatchMessageW(&msg);
    return true;
}

bool PostThreadMessageTo(uint32_t queueId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return PostThreadMessageW(queueId, message, wParam, lParam) != FALSE;
}

bool PostQuitTo(uint32_t queueId) { return PostThreadMessageW(queueId, WM_QUIT, 0, 0) != FALSE; }

}  // namespace platform
}  // namespace pexolin
