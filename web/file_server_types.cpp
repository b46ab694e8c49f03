// OVHandler: a file's extension and the content type sent for it.
#include <string_view>

#include "foundation/text.h"
#include "web/handler.h"

namespace {

// One row of the lookup table. Both views point at string literals, which live as long as the
// program, so the table can be a compile-time constant and copies no text.
struct TypeRow {
    // Upper case and without the dot, the form getFileExtension returns; the lookup compares
    // exactly, so a lower-case row would not match its result.
    std::string_view extension;
    // Handed on as it stands. getFile compares it with "text/css" to decide whether a file goes
    // through cssToBrowser, so changing the text of that row would also switch the style-sheet
    // filter off.
    std::string_view type;
};

// In the order of the interface's table; the first row that names an
// extension gives its type. The odd names (the blanks before the bitmap
// type, "x-world/x-vream") are what browsers of the front end were given.
constexpr TypeRow kTypes[] = {
    {"HTML", "text/html"},
    {"HTM", "text/html"},
    {"XML", "text/xml"},
    {"PDF", "application/pdf"},
    {"JS", "text/javascript"},
    {"LS", "text/javascript"},
    {"MOCHA", "text/javascript"},
    {"JSON", "application/json"},
    {"JPG", "image/jpeg"},
    {"JPEG", "image/jpeg"},
    {"JPE", "image/jpeg"},
    {"GIF", "image/gif"},
    {"PNG", "image/png"},
    {"TIFF", "image/tiff"},
    {"TIF", "image/tiff"},
    {"XBM", "image/x-xbitmap"},
    {"XPM", "image/x-xpixmap"},
    {"IEF", "image/ief"},
    {"RGB", "image/rgb"},
    {"G3FAX", "image/g3fax"},
    {"G3F", "image/g3fax"},
    {"Q3FAX", "image/q3fax"},
    {"XWD", "image/x-xwindowdump"},
    {"PICT", "image/x-pict"},
    {"PPM", "image/x-portable-pixmap"},
    {"PGM", "image/x-portable-graymap"},
    {"PBM", "image/x-portable-bitmap"},
    {"PNM", "image/x-portable-anymap"},
    {"BMP", "    image/x-ms-bmp"},
    {"RAS", "image/x-cmu-raster"},
    {"PCD", "image/x-photo-cd"},
    {"CGM", "image/cgm"},
    {"FIF", "image/fif"},
    {"DSF", "image/x-mgx-dsf"},
    {"CMX", "image/x-cmx"},
    {"DWG", "image/vnd.dwg"},
    {"DXF", "image/vnd.dxf"},
    {"SVF", "image/vnd.svf"},
    {"EPSI", "image/x-eps"},
    {"EPSF", "image/x-eps"},
    {"AU", "audio/basic"},
    {"SND", "audio/basic"},
    {"AIF", "audio/x-aiff"},
    {"AIFF", "audio/x-aiff"},
    {"AIFC", "audio/x-aiff"},
    {"WAV", "audio/x-wav"},
    {"MPA", "audio/x-mpeg"},
    {"MPEGA", "audio/x-mpeg"},
    {"ABS", "audio/x-mpeg"},
    {"MP2A", "audio/x-mpeg2"},
    {"MPA2", "audio/x-mpeg2"},
    {"ES", "audio/echospeech"},
    {"VOX", "audio/voxware"},
    {"LCC", "application/fastman"},
    {"RA", "application/x-pn-realaudio"},
    {"RAM", "application/x-pn-realaudio"},
    {"RM", "application/x-pn-realaudio-plugin"},
    {"RPM", "application/x-pn-realaudio-plugin"},
    {"MPG", "video/mpeg"},
    {"MPEG", "video/mpeg"},
    {"MPE", "video/mpeg"},
    {"MPV2", "video/mpeg2"},
    {"MP2V", "video/mpeg2"},
    {"QT", "video/quicktime"},
    {"MOV", "video/quicktime"},
    {"AVI", "video/x-msvideo"},
    {"MOVIE", "video/x-sgi-movie"},
    {"VDO", "video/vdo"},
    {"VIV", "video/vnd.vivo"},
    {"DOC", "application/msword"},
    {"DOT", "application/msword"},
    {"ODA", "application/oda"},
    {"ODT", "application/oda"},
    {"OTT", "application/oda"},
    {"ODS", "application/oda"},
    {"OTS", "application/oda"},
    {"ODP", "application/oda"},
    {"ODG", "application/oda"},
    {"OTG", "application/oda"},
    {"ODM", "application/oda"},
    {"ODB", "application/oda"},
    {"ODF", "application/oda"},
    {"GTAR", "application/x-gtar"},
    {"TAR", "application/x-tar"},
    {"USTAR", "application/x-ustar"},
    {"CPIO", "application/x-cpio"},
    {"SHAR", "application/x-shar"},
    {"ZIP", "application/zip"},
    {"HQX", "application/mac-binhex40"},
    {"SIT", "application/x-stuffit"},
    {"SEA", "application/x-stuffit"},
    {"PL", "application/x-perl"},
    {"TCL", "application/x-tcl"},
    {"PPT", "application/vnd.ms-powerpoint"},
    {"PPZ", "application/vnd.ms-powerpoint"},
    {"PPS", "application/vnd.ms-powerpoint"},
    {"POT", "application/vnd.ms-powerpoint"},
    {"XLS", "application/vnd.ms-excel"},
    {"XLC", "application/vnd.ms-excel"},
    {"XLL", "application/vnd.ms-excel"},
    {"XLM", "application/vnd.ms-excel"},
    {"XLW", "application/vnd.ms-excel"},
    {"MPP", "application/vnd.ms-project"},
    {"MPC", "application/vnd.ms-project"},
    {"MPT", "application/vnd.ms-project"},
    {"MPX", "application/vnd.ms-project"},
    {"MPW", "application/vnd.ms-project"},
    {"WRL", "x-world/x-vrml"},
    {"VRML", "x-world/x-vrml"},
    {"VRW", "x-world/x-vream"},
    {"P3D", "application/x-p3d"},
    {"CSS", "text/css"},
    {"TSV", "text/tab-separated-values"},
    {"RTF", "application/rtf"},
    {"CSV", "text/csv"},
    {"SGML", "text/sgml"},
    {"OGG", "application/ogg"},
    {"PS", "application/postscript"},
    {"AI", "application/postscript"},
    {"MP4", "application/mp4"},
    {"MPEG4", "application/mp4"},
};

}  // namespace

// Cuts at the last dot: "/css/main.css" gives "CSS" and "a.tar.gz" gives "GZ". staticFile passes
// the web root joined to the requested name, not the resolved target, so a file reached through a
// link gets the type of the name in the request.
std::string OVHandler::getFileExtension(const std::string& path)
{
    // The whole string is searched, folder names included: "/web.d/readme" gives "D/README", which
    // no row names.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    // A dot at the very end gives "", the same as no dot, because substr accepts a start equal to
    // the length.
    return ToUpper(path.substr(dot + 1));
}

// Scans the table from the top on each call. staticFile calls it only when it reads a file from
// disk and stores the answer in the OVStaticFile, so a file served from memory is not looked up
// again.
std::string OVHandler::contentTypeOf(const std::string& extension)
{
    // An empty extension equals that of no row, so a name without a dot runs through to the
    // fallback.
    for (const TypeRow& row : kTypes)
        if (row.extension == extension)
            return std::string(row.type);
    // Reached also by extensions such as "TXT", which have no row of their own and rely on this
    // default.
    return "text/plain";
}
