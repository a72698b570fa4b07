/*
 * Supplies in-memory project text for the scene-tree tests. Crlf turns a list of lines into one
 * string with CR LF endings, and FullProject feeds it the lines of one album: a data block with
 * two variables, a cover page, and a spread page holding a background, photos with an effect,
 * library images, frames, a group with text and a masked frame. Round-trip tests compare the
 * writer's output with this string byte for byte. Its attribute order, four-space indentation per
 * depth and six-decimal reals are therefore exactly what the writer must produce, and editing any
 * of them changes what those tests accept.
 */
#pragma once
// Small project files and helpers shared by the scene-tree tests.
#include <string>

namespace fixtures {

// Joins lines with CR LF (the line end the program writes), with a final one.
inline std::string Crlf(std::initializer_list<const char*> lines)
{
    // Every element gets its own terminator, the last one included. Crlf({"a", "b"}) gives
    // "a\r\nb\r\n", six bytes, and an empty list gives an empty string with no line end at all.
    std::string out;
    for (const char* l : lines) {
        out += l;
        out += "\r\n";
    }
    // The caller gets the whole text in one string, ready to be parsed or compared with a writer's
    // output without touching a file.
    return out;
}

// A project that uses every element and attribute kind, in the canonical form.
inline std::string FullProject()
{
    // Adjacent string literals inside one element are joined by the compiler, so a tag split over
    // several source lines is still one file line. Hex escapes put single raw bytes above 0x7F
    // into the text, because the file is stored in the program's single-byte code page rather than
    // in UTF-8. One variable keeps a single-quoted value with entity references, and the
    // byte-for-byte tests require the writer to reproduce that quoting and those references
    // exactly.
    return Crlf({
            "<velanza paginacorrente=\"1\" numMinPage=\"2\" numMaxPage=\"40\" pageWidth=\"300\" pageHeight=\"200\" "
            "rifilo=\"3\">",
            "    <dati>",
            "        <variabile name=\"sposi\" valore=\"Anna &amp; Marco\" />",
            "        <variabile name=\"citt\xe0\" valore='Forl\xec &lt;FC&gt; &quot;centro&quot;' />",
            "    </dati>",
            "    <pagina copertina=\"1\" estesa=\"0\" modo_disegno_esteso=\"0\" />",
            "    <pagina estesa=\"3\" modo_disegno_esteso=\"5\">",
            "        <sfondo red=\"0.250000\" green=\"0.500000\" blue=\"1.000000\">",
            "            <immagine name=\"4.jpg\" pos_x=\"0.000000\" pos_y=\"0.000000\" scale_x=\"2.000000\" "
            "scale_y=\"1.000000\" rotation=\"0.000000\" red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" "
            "brightness=\"1.000000\" contrast=\"0.500000\" saturation=\"1.000000\" alpha=\"1.000000\" locked=\"0\" "
            "level=\"0\" />",
            "        </sfondo>",
            "        <immagine name=\"12.jpg\" pos_x=\"-0.250000\" pos_y=\"0.100000\" scale_x=\"0.200000\" "
            "scale_y=\"-0.200000\" rotation=\"0.785398\" red=\"1.100000\" green=\"0.900000\" blue=\"1.000000\" "
            "brightness=\"1.200000\" contrast=\"0.600000\" saturation=\"0.000000\" alpha=\"0.750000\" "
            "cropX=\"0.100000\" ratioH=\"1.500000\" locked=\"1\" level=\"0\">",
            "            <effetto name=\"ovale.png\" rotate=\"90\" mirror=\"-1\" pers=\"1\" />",
            "        </immagine>",
            "        <image name=\"fiore.png\" pos_x=\"0.500000\" pos_y=\"-0.300000\" scale_x=\"0.100000\" "
            "scale_y=\"0.100000\" rotation=\"0.000000\" red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" "
            "brightness=\"1.000000\" contrast=\"0.500000\" saturation=\"1.000000\" alpha=\"1.000000\" pers=\"1\" "
            "locked=\"0\" level=\"0\" />",
            "        <cornice name=\"tre.png\" pos_x=\"0.000000\" pos_y=\"0.000000\" scale_x=\"1.000000\" "
            "scale_y=\"1.000000\" rotation=\"0.000000\" red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" "
            "brightness=\"1.000000\" contrast=\"0.500000\" saturation=\"1.000000\" alpha=\"1.000000\" locked=\"0\" "
            "level=\"0\" masked=\"0\">",
            "            <immagine name=\"13.jpg\" pos_x=\"0.100000\" pos_y=\"0.000000\" scale_x=\"0.300000\" "
            "scale_y=\"0.300000\" rotation=\"0.000000\" red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" "
            "brightness=\"1.000000\" contrast=\"0.500000\" saturation=\"1.000000\" alpha=\"1.000000\" locked=\"0\" "
            "level=\"2\" />",
            "            <immagine bookmark=\"3\" pos_x=\"0.200000\" pos_y=\"0.000000\" scale_x=\"0.300000\" "
            "scale_y=\"0.300000\" rotation=\"0.000000\" red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" "
            "brightness=\"1.000000\" contrast=\"0.500000\" saturation=\"1.000000\" alpha=\"1.000000\" locked=\"0\" "
            "level=\"1\" />",
            "        </cornice>",
            "        <gruppo pos_x=\"0.300000\" pos_y=\"0.300000\" scale_x=\"0.400000\" scale_y=\"0.200000\" "
            "rotation=\"0.000000\" red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" brightness=\"1.000000\" "
            "contrast=\"0.500000\" saturation=\"1.000000\" alpha=\"1.000000\" locked=\"0\" level=\"0\">",
            "            <image name=\"cuore.png\" pos_x=\"0.200000\" pos_y=\"0.300000\" scale_x=\"0.100000\" "
            "scale_y=\"0.100000\" rotation=\"0.000000\" red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" "
            "brightness=\"1.000000\" contrast=\"0.500000\" saturation=\"1.000000\" alpha=\"1.000000\" locked=\"0\" "
            "level=\"0\" />",
            "            <testo testo=\"Anna e Marco\" pos_x=\"0.400000\" pos_y=\"0.300000\" scale_x=\"0.100000\" "
            "scale_y=\"0.050000\" scale_z=\"0.200000\" rotation_x=\"0.000000\" rotation_y=\"0.100000\" "
            "rotation=\"0.000000\" red=\"200\" green=\"150\" blue=\"20\" alpha=\"1.000000\" specular_red=\"255\" "
            "specular_green=\"255\" specular_blue=\"255\" specular_highlights=\"12\" shadow=\"1\" "
            "light_distance=\"0.500000\" light_position=\"0.785375\" shadow_blur=\"4\" shadow_red=\"0\" "
            "shadow_green=\"0\" shadow_blue=\"0\" lfCharSet=\"0\" lfClipPrecision=\"2\" lfEscapement=\"0\" "
            "lfFaceName=\"DejaVu Serif\" lfHeight=\"-48\" lfItalic=\"1\" lfOrientation=\"0\" lfOutPrecision=\"3\" "
            "lfPitchAndFamily=\"18\" lfQuality=\"1\" lfStrikeOut=\"0\" lfUnderline=\"0\" lfWeight=\"700\" "
            "lfWidth=\"0\" locked=\"0\" level=\"0\" />",
            "        </gruppo>",
            "        <cornice name=\"maschera.png\" pos_x=\"0.000000\" pos_y=\"0.000000\" scale_x=\"1.000000\" "
            "scale_y=\"1.000000\" rotation=\"3.141593\" red=\"1.000000\" green=\"1.000000\" blue=\"1.000000\" "
            "brightness=\"1.000000\" contrast=\"0.500000\" saturation=\"1.000000\" alpha=\"1.000000\" locked=\"0\" "
            "level=\"0\" masked=\"1\" />",
            "    </pagina>",
            "</velanza>",
    });
}

} // namespace fixtures
