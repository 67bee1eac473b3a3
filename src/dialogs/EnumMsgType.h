// The kinds of message dialog. Callers pass the numbers, so they never
// change; the underlying type is fixed so that any int converted to it is a
// defined value (MessageBoxWnd shows an unknown kind without texts).
#pragma once

enum EnumMsgType : int {
  MsgReplace = 0,            // product already installed: replace it?
  MsgFinish = 1,             // close after a final state (the main window never shows it)
  MsgCancel = 2,             // cancel the installation?
  MsgAppExist = 3,           // the product is running
  MsgPathError = 4,          // the folder cannot be created
  MsgNetFramework = 5,       // fixed prompt with the texts of its own layout
  MsgInstallTimeout = 6,     // the installer ran too long
  MsgMd5Fail = 7,            // the downloaded installer failed verification
  MsgUrlFail = 8,            // cannot reach the server
  MsgInternetFail = 9,       // network disconnected
  MsgInternetTimeout = 10,   // download interrupted
  MsgNoEnoughSpace = 11,     // not enough disk space
  MsgClickShortcut = 12,     // start the product from its shortcut
  MsgNotSupportSystem = 13,  // only 64-bit systems
  MsgAgree = 14,             // agree to the licence?
  MsgSuggestSSD = 15,        // offer a solid-state drive; the caller's text is the drive
};

constexpr int kMsgTypeCount = 16;
