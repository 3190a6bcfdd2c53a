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
#define IDC_SIZEMENU 123         // the small button beside the size field: its menu

// The items of that button's menu.
#define IDM_PRESET_FIRST 400      // the size presets, one id each from here
#define IDM_PARTS 410             // "In N Segmente teilen …"
#define IDM_RECOVERY_AUTO 420     // recovery data by the default rule
#define IDM_RECOVERY_NONE 421     // none
#define IDM_RECOVERY_FIRST 422    // one segment's worth; 423 two, 424 three
#define IDM_RECOVERY_OTHER 425    // a value only the settings file holds

// The program icon; the lowest icon id, so the Explorer shows it for the exe.
#define IDI_PARCELLA 1

// The button images, indexes 0 to 8 of the window's image list.
#define IDI_IMAGE_TARGET 200   // 0 "Zielverzeichnis"
#define IDI_IMAGE_MERGE 201    // 1 "Zusammenführen"
#define IDI_IMAGE_SPLIT 202    // 2 "Splitten"
#define IDI_IMAGE_HELP 203     // 3 "&Hilfe"
#define IDI_IMAGE_INFO 204     // 4 "&Info"
#define IDI_IMAGE_EXIT 205     // 5 "Beenden"
#define IDI_IMAGE_BATCH 206    // 6 "Batch Datei"
#define IDI_IMAGE_SPARE 207    // 7 no button yet
#define IDI_IMAGE_INSTALL 208  // 8 "&Installieren"

// The about dialog "Info über Parcella" (window class TInfoDialog).
#define IDC_INFO_VERSIONLABEL 300    // "Version : …"
#define IDC_INFO_DATUMLABEL 301      // "vom …"
#define IDC_INFO_COPYRIGHTLABEL 302  // the author line
#define IDC_INFO_HOMEPAGELABEL 303   // "Homepage: …"
#define IDC_INFO_OKBUT 304           // "&OK"
#define IDC_INFO_GETNEWVERSION 305   // "&Neue Version"
#define IDC_INFO_HOMEPAGEBUT 306     // "&Homepage"
#define IDC_INFO_EMAILBUT 307        // "&Mail"
#define IDC_INFO_SPENDENBUTTON 308   // "Spenden"
#define IDC_INFO_STATUSBAR 309       // the transfer's progress

// The about dialog's button images, indexes 0 to 4 of its image list.
#define IDI_INFO_MAIL 210      // 0 "&Mail"
#define IDI_INFO_HOMEPAGE 211  // 1 "&Homepage"
#define IDI_INFO_OK 212        // 2 "&OK"
#define IDI_INFO_NEWVERSION 213  // 3 "&Neue Version"
#define IDI_INFO_DONATE 214    // 4 "Spenden"

// The dialog that asks for a number (window class TNumberDialog): the
// prompt, the field with its up-down arrows; OK and "Abbrechen" are IDOK
// and IDCANCEL.
#define IDC_NUMBER_PROMPT 320
#define IDC_NUMBER_FIELD 321
#define IDC_NUMBER_SPIN 322
