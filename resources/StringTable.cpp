// The built-in string table and its local.lng replacements.
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <string>

namespace res {
namespace {

// One row of the built-in table, pairing a string identifier with its text. The array below is
// walked in order both to build the lookup hash and to list the identifiers.
struct Entry {
    // Holds a StringId value. Nothing in the table requires identifiers to be unique or sorted.
    int id;
    // Points at a string literal with static storage, so the hash can keep the raw pointer and
    // convert to QString only when a text is asked for.
    const char* text; // UTF-8
};

// Texts as the program shows them (Italian user interface).
// clang-format off
const Entry kBuiltIn[] = {
    {IDS_TOOLBAR_TITLE, "Strumenti"},
    {IDS_BAR_GRAPHICS, "Cornici e Effetti"},
    {IDS_BAR_PHOTOS, "Fotografie"},
    {IDS_BAR_PAGES, "Pagine"},
    {IDS_AUTOHIDE_PHOTOS, " Foto "},
    {IDS_TAB_FRAMES, "Cornici"},
    {IDS_TAB_EFFECTS, "Effetti"},
    {IDS_TAB_IMAGES, "Immagini"},
    {IDS_TAB_TEMPLATES, "Template"},
    {IDS_BACKGROUND_COLOR, "RGB(203,220,249)"},
    {IDS_PAGE_BACKGROUND, "RGB(203,220,249)"},
    {IDP_OLE_INIT_FAILED, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDP_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
    // Project files and flows
    {IDS_OPEN_PROJECT_FAILED, "Impossibile aprire il progetto."},
    {IDS_CREATE_FOLDER_FAILED, "Impossibile creare la directory per il nuovo progetto."},
    {IDS_CAPTION_OPEN_FAILED, "Errore caricamento File"},
    {IDS_CAPTION_CREATE_FAILED, "Errore creazione progetto."},
    {IDS_ASK_SAVE_CHANGES, "Vuoi salvare le modifiche al progetto ?"},
    {IDS_CAPTION_SAVE_PROJECT, "Salva progetto"},
    {IDS_ASK_SAVE_BEFORE_SEND, "E' necessario salvare il progetto prima di poter procedere con l'invio. Vuoi salvare?"},
    {IDS_BROWSE_LAB_FOLDER, "Scegli la cartella in cui copiare i dati da inviare al laboratorio."},
    {IDS_ASK_OVERWRITE_SENDING, "Nella cartella scelta esiste già un precedente invio di questo progetto. Vuoi sovrascriverlo?"},
    {IDS_CAPTION_SENDING_EXISTS, "Invio già esistente"},
    {IDS_BROWSE_CD, "Scegli il cd da cui importare le immagini."},
    {IDS_CD_WITHOUT_LIST, "Il CD selezionato non contiene la lista immagini."},
    {IDS_PROJECT_CAPTION, "%s (%d x %d)"},
    {IDS_PAGE_COUNTER, "%d / %d"},
    {IDS_PAGE_SIZE, "%d x %d"},
    {IDS_FILTER_PROJECT, "File velanza (velanza.vzp)|velanza.vzp|"},
    {IDS_FILTER_TEMPLATE, "File velanza (.vzt)|*.vzt|"},
    {IDS_SPLITTER_FAILED, "Error setting up splitter frames!"},
    {IDS_CAPTION_INIT_ERROR, "Init Error!"},
    {IDS_SAVE_FAILED, "Il progetto non è stato salvato."},
    {IDS_IMPORT_FAILED, "Alcune immagini non sono state caricate:"},
    {IDS_LAB_SENT, "I dati per il laboratorio sono stati copiati in:"},
    {IDS_LAB_FAILED, "Invio al laboratorio non riuscito:"},
    {IDS_TEMPLATE_SAVE_FAILED, "Impossibile salvare il template."},
    {IDS_TEMPLATE_READ_FAILED, "Impossibile leggere il template."},
    {IDS_BUTTON_YES, "&Sì"},
    {IDS_BUTTON_NO, "&No"},
    {IDS_BUTTON_OK, "OK"},
    // File operations
    {IDS_CAPTION_ERROR, "Error"},
    {IDS_CAPTION_WARNING, "Warning"},
    {IDS_ASK_DELETE_READ_ONLY, " is read olny. Do you want delete it?"},
    {IDS_SUFFIX_NOT_FOUND, " not found"},
    {IDS_WRONG_OPERATION, "Wrong operation"},
    {IDS_NO_ERROR, "No error"},
    // Render device
    {IDS_DEVICE_UNSUPPORTED, "OpenGL 3.3 non supportato dal PC."},
    {IDS_CAPTION_CREATE_DEVICE, "Creazione device OpenGL"},
    // Printing
    {IDS_DLG_PRINT_PROJECT, "Stampa progetto"},
    {IDS_ASK_PRINT_PAGES, "Procedere con la stampa di %d pagine"},
    {IDS_PRINT_RANGE_ALL, "Tutte"},
    {IDS_PRINT_RANGE_CURRENT, "Corrente"},
    {IDS_PRINT_RANGE_FROM, "Da:"},
    {IDS_PRINT_RANGE_TO, "a:"},
    {IDS_PRINT_RESOLUTION, "Risoluzione"},
    {IDS_PRINT_ANTIALIASING, "Antialiasing"},
    {IDS_PRINT_PREVIEW, "Anteprima"},
    {IDS_DLG_PRINTER, "Stampa"},
    {IDS_PRINT_MARGIN_LEFT, "Sinistro"},
    {IDS_PRINT_MARGIN_RIGHT, "Destro"},
    {IDS_PRINT_MARGIN_TOP, "Alto"},
    {IDS_PRINT_MARGIN_BOTTOM, "Basso"},
    {IDS_PRINT_GUTTER, "Rilegatura"},
    {IDS_PRINT_MULTI_ALBUM, "Album multipli ogni"},
    {IDS_PRINT_RANGE_SELECTION, "Selezione"},
    {IDS_PRINT_RANGE_PAGES, "Pagine"},
    {IDS_PRINT_DOC_FRONT, "Album Fronte"},
    {IDS_PRINT_DOC_BACK, "Album Retro"},
    {IDS_ASK_RELOAD_SHEETS, "Ricaricare i fogli per la stampa sul retro e premere ok"},
    {IDS_DLG_PRINT_PROGRESS, "Stampa in corso"},
    {IDS_PRINT_PROGRESS_PAGE, "%1!d!"},
    {IDS_PRINT_PROGRESS_RANGE, "%1!d! - %2!d!"},
    {IDS_PRINT_PROGRESS_LABEL, "Stampa in corso pagina nr:  %1!d!"},
    {IDS_PRINT_STOP, "Interrompi"},
    {IDS_PRINT_RANGE, "Pagine da stampare"},
    {IDS_PRINT_PROGRESS_PAGES, "Pagine:"},
    {IDS_PRINT_DONE, "Stampa completata: %1 file di pagina scritti in\n%2"},
    {IDS_PRINT_STOPPED, "Stampa interrotta. %1 file di pagina completi in\n%2"},
    {IDS_PRINT_PAGE_FAILED, "Pagina %1 non stampata: %2"},
    {IDS_PRINT_PAGE_MISSING, "Pagina %1 stampata senza l'immagine %2"},
    {IDS_PRINT_FAILED, "Stampa non riuscita: %1"},
    {IDS_PRINT_STOPPING, "Interruzione dopo la riga di tasselli in corso..."},
    {IDS_PRINT_DPI, "dpi"},
    {IDS_CMD_EXPORT_PDF, "Esporta PDF..."},
    {IDS_PDF_FILTER, "Documenti PDF (*.pdf)"},
    {IDS_PDF_DONE, "PDF scritto: %1\n%2 pagine alla risoluzione di stampa."},
    {IDS_PDF_STOPPED, "Esportazione interrotta: nessun PDF scritto."},
    {IDS_PDF_NOT_WRITTEN, "PDF non scritto: %1"},
    {IDS_SHEETS_STOPPED, "Stampa interrotta: nessun foglio stampato."},
    {IDS_SHEETS_NO_PRINTER, "Impossibile avviare la stampa su %1"},
    {IDS_SHEETS_NO_QUEUE, "Nessuna stampante disponibile: per stampare i fogli dell'album installare una stampante."},
    // Image files
    {IDS_FILTER_IMAGES, "Tutti i formati|*.jpg;*.tga;*.tif;*.bmp;*.pcx;*.pcd|Jpeg|*.jpg|Targa|*.tga|Tiff|*.tif|Windows Bitmap|*.bmp|Pcx|*.pcx|Kodak PhotoCD|*.pcd|Tutti i file|*.*||"},
    // External image editor
    {IDS_ASK_SET_EXTERNAL_EDITOR, "Programma esterno per modifica immaggine non impostato. Vuoi impostarlo?"},
    {IDS_ASK_KEEP_ORIGINAL, "Vuoi mantenere l'immagine originale?"},
    {IDS_EXTERNAL_START_ERROR, "Errore %u"},
    {IDS_CAPTION_EXTERNAL_START, "Errore avvio programma esterno."},
    // Object dialogs
    {IDS_DLG_TEXT, "Imposta testo"},
    {IDS_TEXT_LABEL_TEXT, "&Testo:"},
    {IDS_TEXT_LABEL_FONT, "&Font:"},
    {IDS_TEXT_LABEL_STYLE, "Font st&yle:"},
    {IDS_TEXT_DIFFUSE, "Colore Diffuso"},
    {IDS_TEXT_SPECULAR, "Colore Speculare"},
    {IDS_TEXT_DEPTH, "Profondità"},
    {IDS_TEXT_ROTATION, "Rotazione"},
    {IDS_TEXT_HIGHLIGHTS, "Riflessi"},
    {IDS_TEXT_LIGHT, "Distanza e posizione luce"},
    {IDS_TEXT_SHADOW, "Ombra"},
    {IDS_TEXT_DEFAULT, "Prova"},
    {IDS_TEXT_NEW, "Prova di testo"},
    {IDS_TEXT_STYLE_REGULAR, "Normale"},
    {IDS_TEXT_STYLE_ITALIC, "Corsivo"},
    {IDS_TEXT_STYLE_BOLD, "Grassetto"},
    {IDS_TEXT_STYLE_BOLD_ITALIC, "Grassetto corsivo"},
    {IDS_TEXT_UNKNOWN_FONT, "Font non conosciuto dal laboratorio"},
    {IDS_TEXT_NO_PREVIEW, "Anteprima non disponibile"},
    {IDS_DLG_COLOR, "Modifica colori"},
    {IDS_COLOR_RED, "Rosso"},
    {IDS_COLOR_GREEN, "Verde"},
    {IDS_COLOR_BLUE, "Blu"},
    {IDS_COLOR_BRIGHTNESS, "Luminosità"},
    {IDS_COLOR_CONTRAST, "Contrasto"},
    {IDS_COLOR_SATURATION, "Saturazione"},
    {IDS_COLOR_TRANSPARENCY, "Trasparenza"},
    {IDS_DLG_CROP, "Crop"},
    {IDS_CROP_ROUND, "Arrotonda"},
    {IDS_CROP_FEATHER, "Sfuma"},
    // Project dialogs
    {IDS_DLG_NEW_PROJECT, "Nuovo progetto"},
    {IDS_NEW_PROJECT_NAME, "Nome progetto"},
    {IDS_NEW_PROJECT_FOLDER, "Percorso"},
    {IDS_NEW_PROJECT_TEMPLATE, "Template"},
    {IDS_NEW_PROJECT_WIDTH, "Larghezza"},
    {IDS_NEW_PROJECT_HEIGHT, "Altezza"},
    {IDS_NEW_PROJECT_MILLIMETRES, "(in millimetri)"},
    {IDS_BUTTON_CONFIRM, "Conferma"},
    {IDS_BUTTON_CANCEL, "Annulla"},
    {IDS_BROWSE_PROJECT_FOLDER, "Scegli la directory in cui creare il nuovo progetto."},
    {IDS_FILTER_PROJECT_TEMPLATE, "File template progetto (*.vzt)|*.vzt|"},
    {IDS_CAPTION_NEW_PROJECT_INVALID, "Parametri nuovo progetto errati"},
    {IDS_NAME_MISSING, "Nome progetto macante."},
    {IDS_FOLDER_MISSING, "Percorso in cui salvare il progetto non impostato."},
    {IDS_TEMPLATE_MISSING, "Template non impostato."},
    {IDS_WIDTH_INVALID, "Larghezza pagina invalida."},
    {IDS_HEIGHT_INVALID, "Altezza pagina invalida."},
    {IDS_DLG_PROJECT_DATA, "Dati progetto"},
    {IDS_DATA_PAGE_UNAVAILABLE, "Pagina dei dati non disponibile"},
    {IDS_DATA_PAGE_UNAVAILABLE_TEXT, "Impossibile aprire la pagina dei dati del progetto %1. Controllare l'indirizzo della pagina (impostazione \"dataURL\"); premere Esc o chiudere la finestra per tornare al progetto."},
    // Options dialog
    {IDS_DLG_OPTIONS, "Opzioni"},
    {IDS_OPTIONS_CUSTOM_GRAPHICS, "Grafiche personalizzate"},
    {IDS_OPTIONS_EXTERNAL_EDITOR, "Programma esterno per modifica immagini"},
    {IDS_OPTIONS_MEMORY, "Gestione Memoria"},
    {IDS_OPTIONS_FONT_LIST_HELP, "Consente la creazione della\nlista dei nomi di font\nconosciuti dal laboratorio"},
    {IDS_OPTIONS_CREATE_FONT_LIST, "Crea lista font"},
    {IDS_OPTIONS_BICUBIC, "Usa scalatura bicubica"},
    {IDS_OPTIONS_TILES, "Usa tiles"},
    {IDS_OPTIONS_TILE_SIZE, "Dimensioni tile"},
    {IDS_OPTIONS_MAX_TILES, "Numero massimimo di tiles"},
    {IDS_OPTIONS_SWAP_FOLDER, "Cartella di swap"},
    {IDS_BROWSE_CUSTOM_GRAPHICS, "Scegli la directory delle grafiche personalizzate."},
    {IDS_FILTER_APPLICATION, "Applicazione (*.exe)|*.exe|Tutti i file |*.*|"},
    {IDS_FILTER_FONT_LIST, "Velanza font list (*.vzf)|*.vzf|"},
    {IDS_PARSE_INT, "Immettere un numero intero."},
    {IDS_PARSE_INT_RANGE, "Immettere un numero intero compreso tra %1 e %2."},
    {IDS_FONT_LIST_FAILED, "Impossibile scrivere la lista dei font %1:\n%2"},
    // About box and browser bars
    {IDS_ABOUT_CAPTION, "Informazioni su Orlimba"},
    {IDS_ABOUT_VERSION, "Orlimba versione 2.02"},
    {IDS_AUTOHIDE_PAGES, " Pagine "},
    {IDS_STYLE_STANDARD, "Standard"},
    {IDS_STYLE_CUSTOM, "Personalizzate"},
    {IDS_CTX_COLORS, "Colori"},
    {IDS_CTX_EFFECT_ROTATE_270, "Ruota di 270°"},
    {IDS_APP_TITLE, "Orlimba"},
    {IDS_COMMAND_NOT_AVAILABLE, "%1: funzione non ancora disponibile."},
    {IDS_NO_PROJECT_HINT, "Nessun progetto aperto.\n\nFile > Nuovo (%1) crea un album,\nFile > Apri (%2) ne apre uno esistente."},
    // Project check and recovery copies
    {IDS_ASK_RESTORE_RECOVERY, "Il progetto non è stato chiuso correttamente. Esiste una copia di recupero più recente dell'ultimo salvataggio (%1).\n\nVuoi ripristinarla? Le modifiche ripristinate non sono salvate finché non salvi il progetto."},
    {IDS_CAPTION_RECOVERY, "Copia di recupero"},
    {IDS_RECOVERY_FAILED, "Impossibile ripristinare la copia di recupero: il progetto è aperto come era stato salvato."},
    {IDS_CHECK_TITLE, "Verifica progetto"},
    {IDS_ASK_CHECK_BEFORE, "La verifica del progetto ha trovato %1 (foto a bassa risoluzione o immagini mancanti).\n\nVuoi vedere la verifica prima di procedere?"},
    {IDS_CHECK_CLEAN, "Nessun problema trovato."},
    {IDS_CHECK_SUMMARY, "%1, %2"},
    {IDS_CHECK_ERROR, "Errore"},
    {IDS_CHECK_WARNING, "Avviso"},
    {IDS_CHECK_COLUMN_PAGE, "Pagina"},
    {IDS_CHECK_COLUMN_OBJECT, "Oggetto"},
    {IDS_CHECK_COLUMN_PROBLEM, "Problema"},
    {IDS_CHECK_COLUMN_FIGURE, "Dettaglio"},
    {IDS_CHECK_ALBUM, "Album"},
    {IDS_CHECK_RUN, "Verifica"},
    {IDS_CHECK_ONE_ERROR, "%1 errore"},
    {IDS_CHECK_ERRORS, "%1 errori"},
    {IDS_CHECK_ONE_WARNING, "%1 avviso"},
    {IDS_CHECK_WARNINGS, "%1 avvisi"},
    {IDS_CHECK_LOW_RESOLUTION, "Risoluzione bassa"},
    {IDS_CHECK_MISSING_PICTURE, "Immagine mancante"},
    {IDS_CHECK_UNREADABLE_PICTURE, "Immagine illeggibile"},
    {IDS_CHECK_NOT_IN_IMAGE_LIST, "Foto assente dalla lista immagini"},
    {IDS_CHECK_UNKNOWN_FONT, "Font sconosciuto al laboratorio"},
    {IDS_CHECK_ACROSS_TRIM, "Oltre il rifilo"},
    {IDS_CHECK_OUTSIDE_PAGE, "Fuori dalla pagina"},
    {IDS_CHECK_EMPTY_SLOT, "Segnaposto vuoto"},
    {IDS_CHECK_EMPTY_PAGE, "Pagina vuota"},
    {IDS_CHECK_NO_COVER, "Manca la copertina"},
    {IDS_CHECK_PAGE_SIZE, "Formato pagina non stampabile"},
    {IDS_CHECK_MISSING_CHARACTERS, "Caratteri senza font"},
    {IDS_CHECK_INCOMPLETE_PRINT, "Stampa incompleta nella cartella prt"},
    {IDS_CHECK_PROJECT_FOLDER, "Cartella del progetto non valida (collegamento o file)"},
    // Menus
    {IDS_POPUP_FILE, "&File"},
    {IDS_POPUP_EDIT, "&Modifica"},
    {IDS_POPUP_PAGES, "&Pagine"},
    {IDS_POPUP_TOOLS, "&Strumenti"},
    {IDS_POPUP_VIEW, "&Visualizza"},
    {IDS_POPUP_HELP, "&Aiuto"},
    {IDS_POPUP_EXTENSIONS, "Estensioni"},
    {IDS_POPUP_EXTEND, "Estendi"},
    {IDS_POPUP_EXT_VIEW, "Visualizza"},
    {IDS_POPUP_BACKGROUND, "Sfondo"},
    {IDS_POPUP_PAN, "PAN"},
    {IDS_POPUP_ZOOM, "Zoom"},
    {IDS_POPUP_GROUPS, "Gruppi"},
    {IDS_POPUP_ORDER, "Ordinamento"},
    {IDS_POPUP_ALIGN, "Allineamento"},
    {IDS_POPUP_ALIGN_SEL, "Selezione"},
    {IDS_POPUP_ALIGN_RULER, "Righello"},
    {IDS_POPUP_ALIGN_PAGE, "Pagina"},
    {IDS_POPUP_ROTATION, "Rotazione"},
    {IDS_POPUP_SIZE, "Dimensioni"},
    {IDS_POPUP_TEXT, "Testo"},
    {IDS_POPUP_EFFECT, "Effetto"},
    {IDS_POPUP_COMPLETE, "Completa Template"},
    {IDS_POPUP_CTX, "CtxMenu"},
    {IDS_POPUP_PHOTO_MENU, "Foto Menu"},
    {IDS_CMD_PROJECT_NEW, "Nuovo"},
    {IDS_CMD_PROJECT_OPEN, "Apri..."},
    {IDS_CMD_PROJECT_SAVE, "Salva"},
    {IDS_CMD_PROJECT_SAVE_TEMPLATE, "Salva come template..."},
    {IDS_CMD_PROJECT_CLOSE, "Chiudi"},
    {IDS_CMD_PROJECT_DATA, "Dati..."},
    {IDS_CMD_LOAD_CD, "Carica CD"},
    {IDS_CMD_LOAD_IMAGES, "Carica immagini..."},
    {IDS_CMD_PROJECT_PRINT, "Stam&pa..."},
    {IDS_CMD_FILE_PRINT_DIRECT, "Stampa Immediata..."},
    {IDS_CMD_SEND_TO_LAB, "Invia al laboratorio"},
    {IDS_CMD_APP_EXIT, "Esci"},
    {IDS_CMD_SELECT_ALL, "Seleziona tutto"},
    {IDS_CMD_CLEAR_SELECTION, "Annulla selezione"},
    {IDS_CMD_EDIT_UNDO, "&Annulla\tCtrl+Z"},
    {IDS_CMD_EDIT_REDO, "Ripristina"},
    {IDS_CMD_EDIT_CUT, "&Taglia\tCtrl+X"},
    {IDS_CMD_EDIT_COPY, "&Copia\tCtrl+C"},
    {IDS_CMD_EDIT_PASTE, "&Incolla\tCtrl+V"},
    {IDS_CMD_OBJECT_DELETE, "Elimina\tCANC"},
    {IDS_CMD_PAGE_NEW, "Nuova"},
    {IDS_CMD_PAGE_SAVE_TEMPLATE, "Salva come template"},
    {IDS_CMD_PAGE_INSERT_TEMPLATE, "Inserisci Template"},
    {IDS_CMD_PAGE_COVER, "Copertina"},
    {IDS_CMD_PAGE_EXTEND_RIGHT, "A Destra"},
    {IDS_CMD_PAGE_EXTEND_LEFT, "A Sinistra"},
    {IDS_CMD_PAGE_SHOW_PREVIOUS_LEFT, "A sinistra pagina precedente"},
    {IDS_CMD_PAGE_SHOW_NEXT_RIGHT, "A destra pagina successiva"},
    {IDS_CMD_PAGE_HIDE_LEFT, "Nascondi a sinistra"},
    {IDS_CMD_PAGE_HIDE_RIGHT, "Nascondi a destra"},
    {IDS_CMD_PAGE_CUT, "Taglia"},
    {IDS_CMD_PAGE_COPY, "Copia"},
    {IDS_CMD_PAGE_PASTE, "Incolla"},
    {IDS_CMD_PAGE_DELETE, "Elimina"},
    {IDS_CMD_PAGE_MOVE_EARLIER, "Sposta prima"},
    {IDS_CMD_PAGE_MOVE_LATER, "Sposta dopo"},
    {IDS_CMD_PAGE_FIRST, "Prima"},
    {IDS_CMD_PAGE_PREVIOUS, "Precedente"},
    {IDS_CMD_PAGE_NEXT, "Successiva"},
    {IDS_CMD_PAGE_LAST, "Ultima"},
    {IDS_CMD_BACKGROUND_REMOVE, "Elimina"},
    {IDS_CMD_BACKGROUND_COLOR, "Colore"},
    {IDS_CMD_BACKGROUND_ROTATE, "Ruota"},
    {IDS_CMD_PAN_CENTER, "Centra"},
    {IDS_CMD_PAN_LEFT, "Sinistra"},
    {IDS_CMD_PAN_UP, "Sopra"},
    {IDS_CMD_PAN_RIGHT, "Destra"},
    {IDS_CMD_PAN_DOWN, "Sotto"},
    {IDS_CMD_ZOOM_NORMAL, "Normale"},
    {IDS_CMD_ZOOM_IN, "Avanti"},
    {IDS_CMD_ZOOM_OUT, "Indietro"},
    {IDS_CMD_GROUP, "Unisci"},
    {IDS_CMD_UNGROUP, "Dividi"},
    {IDS_CMD_ORDER_TO_FRONT, "Porta in primo piano"},
    {IDS_CMD_ORDER_TO_BACK, "Sposta in fondo"},
    {IDS_CMD_ORDER_FORWARD, "Porta avanti"},
    {IDS_CMD_ORDER_BACKWARD, "Sposta indietro"},
    {IDS_CMD_ALIGN_SELECTION_LEFT, "Sinistra"},
    {IDS_CMD_ALIGN_SELECTION_RIGHT, "Destra"},
    {IDS_CMD_ALIGN_SELECTION_TOP, "Sopra"},
    {IDS_CMD_ALIGN_SELECTION_BOTTOM, "Sotto"},
    {IDS_CMD_ALIGN_SELECTION_VERTICAL, "Allinea in verticale"},
    {IDS_CMD_ALIGN_SELECTION_HORIZONTAL, "Allinea in orizzontale"},
    {IDS_CMD_ALIGN_RULER_LEFT, "Sinistra"},
    {IDS_CMD_ALIGN_RULER_RIGHT, "Destra"},
    {IDS_CMD_ALIGN_RULER_TOP, "Sopra"},
    {IDS_CMD_ALIGN_RULER_BOTTOM, "Sotto"},
    {IDS_CMD_ALIGN_RULER_VERTICAL, "Centra in verticale"},
    {IDS_CMD_ALIGN_RULER_HORIZONTAL, "Centra in orizzontale"},
    {IDS_CMD_ALIGN_PAGE_VERTICAL, "Centra verticalmente"},
    {IDS_CMD_ALIGN_PAGE_HORIZONTAL, "Centra orizzontalmente"},
    {IDS_CMD_ALIGN_PAGE_LEFT_OF_CENTRE, "A sinistra del centro"},
    {IDS_CMD_ALIGN_PAGE_RIGHT_OF_CENTRE, "A destra del centro"},
    {IDS_CMD_ALIGN_CROP, "Ritaglio"},
    {IDS_CMD_ROTATE_NONE, "Nessuna"},
    {IDS_CMD_ROTATE_10, "10°"},
    {IDS_CMD_ROTATE_45, "45°"},
    {IDS_CMD_ROTATE_90, "90°"},
    {IDS_CMD_ROTATE_180, "180°"},
    {IDS_CMD_MATCH_HEIGHT, "Altezza"},
    {IDS_CMD_MATCH_WIDTH, "Larghezza"},
    {IDS_CMD_MATCH_SIZE, "Entrambe"},
    {IDS_CMD_FIT_HALF_PAGE, "Mezza pagina"},
    {IDS_CMD_FIT_PAGE, "Pagina"},
    {IDS_CMD_RESTORE_ASPECT, "Ripristina aspect ratio"},
    {IDS_CMD_TEXT_ADD, "Aggiungi"},
    {IDS_CMD_TEXT_EDIT, "Modifica"},
    {IDS_CMD_LOCK, "Blocca"},
    {IDS_CMD_UNLOCK, "Sblocca"},
    {IDS_CMD_COLOR, "Colore"},
    {IDS_CMD_EFFECT_REMOVE, "Elimina"},
    {IDS_CMD_EFFECT_ROTATE_0, "Nessuna rotazione"},
    {IDS_CMD_EFFECT_ROTATE_90, "Ruota di 90°"},
    {IDS_CMD_EFFECT_ROTATE_180, "Ruota di 180°"},
    {IDS_CMD_EFFECT_ROTATE_270, "Rutoa di 270°"},
    {IDS_CMD_EFFECT_MIRROR_HORIZONTAL, "Specchio orizzontale"},
    {IDS_CMD_EFFECT_MIRROR_VERTICAL, "Specchio verticale"},
    {IDS_CMD_CREATE_CLIP, "Crea ritaglio"},
    {IDS_CMD_EDIT_IMAGE, "Modifica immagine"},
    {IDS_CMD_COMPLETE_TEMPLATE_PAGE, "Singola pagina"},
    {IDS_CMD_COMPLETE_TEMPLATE_ALL, "Tutte le pagine"},
    {IDS_CMD_OPTIONS, "Opzioni"},
    {IDS_CMD_VIEW_TOOLBAR, "&Toolbar"},
    {IDS_CMD_VIEW_STATUS_BAR, "&Status Bar"},
    {IDS_CMD_VIEW_PHOTO_BAR, "Foto"},
    {IDS_CMD_VIEW_GRAPHICS_BAR, "Cornici e Effetti"},
    {IDS_CMD_VIEW_PAGE_BAR, "Pagine"},
    {IDS_CMD_VIEW_RULER, "Righello"},
    {IDS_CMD_APP_ABOUT, "Informazioni su Orlimba..."},
    {IDS_CMD_TOOL_SELECT, "Seleziona oggetti"},
    {IDS_CMD_TOOL_PAN, "Modalità PAN"},
    {IDS_CMD_TOOL_ZOOM, "Modalità zoom"},
    {IDS_CMD_EDIT_CLEAR, "Elimina\tCANC"},
    {IDS_CMD_PHOTO_DELETE, "Elimina"},
};
// clang-format on

// The table by identifier, built on first use.
const QHash<int, const char*>& BuiltIn()
{
    // Built on the first call. C++ runs the initialiser of a function-local static exactly once
    // even when several threads reach it together, and afterwards the table is only read, which is
    // why it sits outside the mutex.
    static const QHash<int, const char*> table = [] {
        QHash<int, const char*> t;
        // QHash::insert replaces an existing key. If an identifier appeared twice in kBuiltIn,
        // Text would return the later row's text, while BuiltInIds would still list the identifier
        // twice.
        for (const Entry& e : kBuiltIn)
            t.insert(e.id, e.text);
        return t;
    }();
    // The reference stays valid for the rest of the process because the table is a static local.
    return table;
}

// Guards g_overrides only. A lookup in Text, a merge in LoadLocalLanguage and a clear in
// ResetLocalLanguage each take it, so they never touch the hash at the same time.
QMutex g_mutex;
// Texts read from a local language file, keyed by identifier. An entry here hides the built-in
// text with the same id, and ids absent from kBuiltIn can be added as well.
QHash<int, QString> g_overrides;

} // namespace

// Picks the singular identifier only for exactly 1, so 0 and negative counts use the plural form;
// it then fills %1 with the number. CountText(3, IDS_CHECK_ONE_ERROR, IDS_CHECK_ERRORS) gives "3
// errori", and a count of 1 gives "1 errore".
QString CountText(long long count, int oneId, int manyId) { return Text(count == 1 ? oneId : manyId).arg(count); }

// Resolves an identifier in two stages, override first and then the built-in table. An id found in
// neither gives a null QString rather than an error.
QString Text(int id)
{
    {
        // The lock lives in this inner block so it is released before the built-in lookup, which
        // needs none. The override text is copied out while the lock is still held.
        QMutexLocker lock(&g_mutex);
        auto it = g_overrides.constFind(id);
        // An override wins even when its text is empty, so a language file can blank out a
        // built-in string.
        if (it != g_overrides.constEnd())
            return *it;
    }
    const QHash<int, const char*>& table = BuiltIn();
    auto it = table.constFind(id);
    // The UTF-8 conversion is done on every call; no converted text is cached.
    return it == table.constEnd() ? QString() : QString::fromUtf8(*it);
}

// Lists identifiers in table order, one per row, and leaves out ids that exist only as overrides.
// Duplicate rows would give duplicate ids here.
std::vector<int> BuiltInIds()
{
    std::vector<int> ids;
    // std::size on the array gives the row count at compile time, so the vector allocates only
    // once.
    ids.reserve(std::size(kBuiltIn));
    for (const Entry& e : kBuiltIn)
        ids.push_back(e.id);
    return ids;
}

// Does the same lookup as Text but returns the text as bytes in the windows-1252 encoding, for
// code that works with std::string. An unknown id gives an empty string.
std::string TextStd(int id)
{
    // The encoder is built on each call, so callers never share encoder state.
    QStringEncoder encoder("windows-1252");
    QByteArray bytes = encoder.encode(Text(id));
    // Passing the explicit length copies exactly the encoded bytes instead of stopping at a first
    // zero byte.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Merges <string id="N">text</string> entries from an XML file into the overrides. A missing file
// counts as success: it returns true and changes nothing. On any failure it returns false, leaves
// the overrides as they were, and writes a reason into error when error is not null.
bool LoadLocalLanguage(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return true;
    // Reached only when the file exists but cannot be opened for reading; the reason given is Qt's
    // own message.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Entries are gathered here first and merged only after the whole file has parsed, so a syntax
    // error halfway through never leaves half a language applied.
    QHash<int, QString> loaded;
    QXmlStreamReader xml(&file);
    // One root element <strings>; anything else in it is skipped.
    if (xml.readNextStartElement()) {
        // A root with any other name fails at once, and the message includes its line number.
        if (xml.name() != u"strings") {
            if (error)
                *error = QStringLiteral("elemento <strings> mancante (riga %1)").arg(xml.lineNumber());
            return false;
        }
        // Walks only the direct children of <strings>. It returns false at </strings> or at the
        // first parse error.
        while (xml.readNextStartElement()) {
            if (xml.name() == u"string") {
                bool ok = false;
                // A missing or non-numeric id attribute leaves ok false, and the entry is read and
                // dropped rather than failing the load. For example, id="60001" overrides
                // IDS_OPEN_PROJECT_FAILED, while id="abc" is ignored.
                int id = xml.attributes().value("id").toInt(&ok);
                // Called even when the id is bad, because it also moves the reader past the
                // element's end tag. In its default mode, a child element inside <string> raises a
                // reader error, which fails the whole load below.
                QString text = xml.readElementText();
                // When the file gives the same id twice, the later entry replaces the earlier one.
                if (ok)
                    loaded.insert(id, text);
            } else {
                // Unknown elements are stepped over together with their contents, so the next
                // readNextStartElement stays at the child level.
                xml.skipCurrentElement();
            }
        }
    }
    // Catches errors from anywhere above, including malformed XML inside a <string> that ended the
    // loop early.
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("%1 (riga %2)").arg(xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    // The lock is taken only for the merge, after the file has been read, so lookups in Text are
    // never held up by parsing.
    QMutexLocker lock(&g_mutex);
    // Merges rather than replaces: overrides from an earlier load stay unless this file sets the
    // same id, so loading two files layers the second on the first. ResetLocalLanguage is the way
    // to drop them.
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        g_overrides.insert(it.key(), it.value());
    return true;
}

// Drops every override, so Text falls back to the built-in texts. Ids that existed only in a
// language file then give a null string.
void ResetLocalLanguage()
{
    QMutexLocker lock(&g_mutex);
    g_overrides.clear();
}

} // namespace res
