// Control ids of the main window, shared by the program, its resources and
// the test driver that clicks the buttons. Preprocessor definitions only:
// the resource compiler reads this file too.
#pragma once

// The three regions of the main window.
#define IDC_GROUPBOX1 100
#define IDC_LISTE 101
#define IDC_PROGRESS 102

// The command column inside the group box, top to bottom.
#define IDC_BITBTN2 110          // "Zielverzeichnis"
#define IDC_SPLITBUT 111         // "Splitten"
#define IDC_MERGEBUT 112         // "Zusammenführen"
#define IDC_BATCHFILEBUTTON 113  // "Batch Datei"
#define IDC_INSTALLBUTTON 114    // "&Installieren"
#define IDC_GELPBUT 115          // "&Info"
#define IDC_BITBTN1 116          // "&Hilfe"
#define IDC_BEENDENBUTTON 117    // "Beenden"
#define IDC_LABEL1 118           // "Größe eines Segements"
#define IDC_SEGMENTSIZE 119      // the size field "Size"
#define IDC_EINHEIT 120          // the unit group
#define IDC_EINHEIT_KBYTE 121
#define IDC_EINHEIT_MBYTE 122
