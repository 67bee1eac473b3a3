// The custom messages that the install flow and the message dialog post to
// the main window. wParam is 0 unless a message says otherwise; lParam is always 0.
#pragma once
#include <cstdint>

enum FlowMessage : uint32_t {
  WM_CLEAR_APP_DATA = 2943,     // message dialog kinds 6 and 7: delete the cached package
  WM_DOWNLOAD_FAILED = 2944,    // wParam: 14 without an address, 100 when an error ended the
                                // flow (kFlowFault), else the last round's result
  WM_DOWNLOAD_FINISHED = 2945,  // the package is no Windows installer; the flow ends
  WM_VERIFY_STARTED = 2946,
  WM_INSTALL_STARTED = 2947,
  WM_INSTALL_TIMEOUT = 2948,
  WM_INSTALL_FINISHED = 2949,
  WM_MD5_FAILED = 2950,     // the installer's signature is not valid
  WM_BANNERS_READY = 2952,  // the banner pictures are stored and decoded
};

// wParam of WM_DOWNLOAD_FAILED when the configuration offers no address.
constexpr uintptr_t kNoDownloadAddress = 14;

// wParam of WM_DOWNLOAD_FAILED when an error (an exception) ended the flow
// before its download had an outcome; shown like any failed download.
constexpr uintptr_t kFlowFault = 100;
