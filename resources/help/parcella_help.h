/* Help topic ids of Parcella.chm and Parcella-en.chm: the program's help
   contexts, the same in both languages. The program keeps the same ids
   with their pages in ui/help_topics.cpp. */
#define IDH_UEBERSICHT 100
#define IDH_SEGMENTGROESSE 200
#define IDH_SPLITTEN 300
#define IDH_ZUSAMMENFUEHREN 500
#define IDH_BATCHDATEI 800
#define IDH_ZIELVERZEICHNIS 900
#define IDH_EXPLORER 1000
#define IDH_INFO 32000
