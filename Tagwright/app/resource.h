// Resource numbers: Tagwright's own resources (dialogs, controls, bitmaps, icons, its two
// strings) and the numbers of the texts that Tagwright loads from TagLexicon_0409.dll.
//
// Included by Tagwright.rc, TagLexicon.rc and the program's code, so it holds only #defines.
#pragma once

// Tagwright's own string table.
#define IDS_APP_TITLE 1
#define IDS_APP_CLASS 2

// Icons.
#define IDI_TAGWRIGHT 101
#define IDI_BUTTON0 1201 // camera key face
#define IDI_BUTTON1 1203 // page key face
#define IDI_BUTTON2 1205 // half moon key face
#define IDI_BUTTON3 1207 // sun key face

// Bitmaps.
#define IDB_SCAN_FAILED 137
#define IDB_SCAN_OK 138
#define IDB_LOGO 139

// Picture dialogs shown after a scan.
#define IDD_GOOD_READ 132
#define IDD_BAD_READ 133

// Splash dialog.
#define IDD_SPLASH 130
#define IDC_SPLASH_PROGRESS 1003
#define IDC_SPLASH_STATUS 1004

// Main status dialog.
#define IDD_MAIN 1050
#define IDC_MAIN_SETTINGS 1051
#define IDC_MAIN_EXIT 1052
#define IDC_MAIN_NAME 1053
#define IDC_MAIN_VERSION 1054
#define IDC_MAIN_AUTOSTART 1055
#define IDC_MAIN_MINIMIZED 1056
#define IDC_MAIN_REGION 1057
#define IDC_MAIN_REGION_LABEL 1058
#define IDC_MAIN_POD 1059
#define IDC_MAIN_POD_LABEL 1060
#define IDC_MAIN_HARDWARE 1061
#define IDC_MAIN_HARDWARE_LABEL 1062
#define IDC_MAIN_FIRMWARE 1063
#define IDC_MAIN_FIRMWARE_LABEL 1064
#define IDC_MAIN_LOGO 1065
#define IDC_MAIN_ICON 1066

// Settings sheet host dialog.
#define IDD_SHEET_HOST 1100

// Scan button page.
#define IDD_PAGE_BUTTON 1200
#define IDC_BUTTON0_PICTURE 1202
#define IDC_BUTTON1_PICTURE 1204
#define IDC_BUTTON2_PICTURE 1206
#define IDC_BUTTON3_PICTURE 1208
#define IDC_BUTTON0_RADIO 1209
#define IDC_BUTTON1_RADIO 1210
#define IDC_BUTTON2_RADIO 1211
#define IDC_BUTTON3_RADIO 1212
#define IDC_BUTTON_GROUP 1213
#define IDC_BEEP_ON_GOOD 1214
#define IDC_BEEP_ON_BAD 1215
#define IDC_VISUAL_ON_GOOD 1216
#define IDC_VISUAL_ON_BAD 1217
#define IDC_SOUND_GROUP 1220
#define IDC_PICTURE_GROUP 1221

// Test page.
#define IDD_PAGE_TEST 1300
#define IDC_TEST_SCAN 1303
#define IDC_TEST_RESULT 1304
#define IDC_TEST_RESULT_LABEL 1306

// Scan time and read power page.
#define IDD_PAGE_SCAN_TIME 1400
#define IDC_SCAN_TIME_LABEL 1401
#define IDC_SCAN_TIME_LIST 1402
#define IDC_READ_POWER_LABEL 1405
#define IDC_READ_POWER_LIST 1406

// Data format page.
#define IDD_PAGE_FORMAT 1500
#define IDC_FORMAT_LIST 1501
#define IDC_PREFIX_LABEL 1502
#define IDC_PREFIX_LIST 1503
#define IDC_SUFFIX1_LABEL 1504
#define IDC_SUFFIX1_LIST 1505
#define IDC_SUFFIX2_LABEL 1506
#define IDC_SUFFIX2_LIST 1507
#define IDC_FORMAT_LABEL 1508

// Texts in TagLexicon_0409.dll.
#define IDS_VERSION_LABEL 1001   // "1.0.3" is appended
#define IDS_AUTOSTART 1002       // check box: start with the device
#define IDS_START_MINIMIZED 1003 // check box: start minimised
#define IDS_SETTINGS 1005        // settings button
#define IDS_EXIT 1007            // exit button
#define IDS_REGION_LABEL 1008
#define IDS_POD_LABEL 1009
#define IDS_HARDWARE_LABEL 1010
#define IDS_FIRMWARE_LABEL 1011
#define IDS_REGION_NOT_SET 1012 // region code other than 1 to 3
#define IDS_REGION_1 1013
#define IDS_REGION_2 1014
#define IDS_REGION_3 1015
#define IDS_STARTUP_SHORTCUT 3102 // full path of the start-up shortcut file
#define IDS_SCAN 4000             // test page's Scan button
#define IDS_LOADING 4001          // splash status line
#define IDS_TAB_BUTTON 4023       // tab titles: at most 47 characters
#define IDS_BUTTON_GROUP 4024
#define IDS_SOUND_GROUP 4025
#define IDS_PICTURE_GROUP 4026
#define IDS_ON_TAG_READ 4027
#define IDS_ON_NO_TAG 4028
#define IDS_TAB_TEST 4032
#define IDS_RESULT_LABEL 4034
#define IDS_NO_GPS_FIX 4035  // stands in for the GPS position
#define IDS_NO_TAG_READ 4036 // test page result when no tag was read
#define IDS_TAB_SCAN_TIME 4080
#define IDS_SCAN_TIME_LABEL 4081
#define IDS_READ_POWER_LABEL 4082
#define IDS_TAB_FORMAT 4094
#define IDS_FORMAT_LABEL 4095
#define IDS_PREFIX_LABEL 4096
#define IDS_SUFFIX1_LABEL 4097
#define IDS_SUFFIX2_LABEL 4098
#define IDS_FORMAT_FIRST 4099 // names of the formats 0 to 7: 4099 to 4106
#define IDS_ELEMENT_NONE 4107
#define IDS_ELEMENT_TAB 4108
#define IDS_ELEMENT_GPS 4109
#define IDS_ELEMENT_DATE 4110
#define IDS_ELEMENT_TIME 4111
