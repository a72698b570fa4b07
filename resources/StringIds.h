#pragma once
// Identifiers of the string table. Identifiers below 60000 are those of the
// program's resources; 60000 and above are texts of message boxes that had
// none of their own.
namespace res {

enum StringId : int {
    IDS_BACKGROUND_COLOR = 10,   // "RGB(203,220,249)" interface background
    IDS_PAGE_BACKGROUND = 11,    // "RGB(203,220,249)" page view clear colour
    IDP_OLE_INIT_FAILED = 100,
    IDP_SOCKETS_INIT_FAILED = 104,

    IDS_OPEN_PROJECT_FAILED = 60001, // "Impossibile aprire il progetto."
};

} // namespace res
