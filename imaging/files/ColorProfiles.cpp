// Colour profiles: the program's three RGB profiles, made with Little CMS
// at first use (sRGB, the one the JPEGs we write carry, as a version 2
// profile), and the conversion of decoded pixels from an embedded profile
// to the image's target colour space.

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include <lcms2.h>

#include "imaging/files/FileCommon.h"

namespace imaging {

namespace {

void IgnoreLcmsError(cmsContext, cmsUInt32Number, const char*) {}

void InstallLcmsHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(IgnoreLcmsError); });
}

void SetText(cmsHPROFILE p, cmsTagSignature tag, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (!mlu)
        return;
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(p, tag, mlu);
    cmsMLUfree(mlu);
}

// An RGB matrix/shaper profile from a white point, primaries and a gamma.
cmsHPROFILE MakeRgbProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma, const char* name)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve)
        return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (p) {
        SetText(p, cmsSigProfileDescriptionTag, name);
        SetText(p, cmsSigCopyrightTag, "No copyright, use freely");
    }
    return p;
}

// sRGB as an ICC version 2.1 display profile, the version every lab RIP and
// older viewer reads: the IEC 61966-2.1 primaries and transfer curve (a
// 1024-entry table), the D65 media white point, and only version 2 tag
// types (text description, XYZ, curve).
cmsHPROFILE MakeSrgbV2()
{
    std::vector<cmsUInt16Number> table(1024);
    for (size_t i = 0; i < table.size(); ++i) {
        const double v = double(i) / double(table.size() - 1);
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        table[i] = cmsUInt16Number(std::lround(linear * 65535.0));
    }
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    if (!curve)
        return nullptr;
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!p)
        return nullptr;
    cmsSetProfileVersion(p, 2.1);
    // Version 2 profiles give the media white as it is (D65) and have no
    // chromatic adaptation tag; the colorants stay adapted to D50.
    cmsCIEXYZ white;
    cmsxyY2XYZ(&white, &d65);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, &white);
    cmsWriteTag(p, cmsSigChromaticAdaptationTag, nullptr);
    SetText(p, cmsSigProfileDescriptionTag, "sRGB IEC61966-2.1");
    SetText(p, cmsSigCopyrightTag, "No copyright, use freely");
    return p;
}

cmsHPROFILE MakeProfile(const std::string& name)
{
    if (name == "ICC_sRGB")
        return MakeSrgbV2();
    if (name == "ICC_ADOBE_1998") {
        // D65 white, the 1998 primaries, gamma 563/256.
        return MakeRgbProfile({0.3127, 0.3290, 1.0},
                              {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}}, 563.0 / 256.0,
                              "Compatible with Adobe RGB (1998)");
    }
    if (name == "ICC_CIE_RGB") {
        // Illuminant E, the CIE 1931 primaries (700, 546.1, 435.8 nm), gamma 2.2.
        return MakeRgbProfile({1.0 / 3.0, 1.0 / 3.0, 1.0},
                              {{0.7347, 0.2653, 1.0}, {0.2738, 0.7174, 1.0}, {0.1666, 0.0089, 1.0}}, 2.2, "CIE RGB");
    }
    return nullptr;
}

std::vector<uint8_t> SaveProfile(cmsHPROFILE p)
{
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (p && cmsSaveProfileToMem(p, nullptr, &size) && size) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(p, bytes.data(), &size))
            bytes.clear();
    }
    // The header's creation date is the moment the profile was made; a fixed
    // one keeps the bytes the same in every run, so the files we write do
    // not change with the clock (2000-01-01 00:00:00).
    if (bytes.size() >= 128) {
        const uint16_t date[6] = {2000, 1, 1, 0, 0, 0};
        for (int i = 0; i < 6; ++i) {
            bytes[24 + 2 * i] = uint8_t(date[i] >> 8);
            bytes[25 + 2 * i] = uint8_t(date[i]);
        }
    }
    return bytes;
}

} // namespace

const std::vector<uint8_t>& ProgramProfile(const std::string& name)
{
    static std::mutex mutex;
    static std::vector<uint8_t> srgb, adobe, cie, none;
    static bool made = false;
    std::lock_guard lock(mutex);
    if (!made) {
        InstallLcmsHandler();
        for (auto [n, v] : {std::pair{"ICC_sRGB", &srgb}, {"ICC_ADOBE_1998", &adobe}, {"ICC_CIE_RGB", &cie}}) {
            cmsHPROFILE p = MakeProfile(n);
            *v = SaveProfile(p);
            if (p)
                cmsCloseProfile(p);
        }
        made = true;
    }
    if (name == "ICC_sRGB")
        return srgb;
    if (name == "ICC_ADOBE_1998")
        return adobe;
    if (name == "ICC_CIE_RGB")
        return cie;
    return none;
}

ImageFileResult ConvertFromProfile(CImage& image, std::span<const uint8_t> icc)
{
    InstallLcmsHandler();
    ImageFileResult result;
    auto fail = [&result](std::string why) {
        result.error = std::move(why);
        return result;
    };
    if (!image.IsValid() || image.IsTiled() || (image.Channels() != 3 && image.Channels() != 4))
        return fail("Only pictures of three or four channels can be converted");
    if (icc.empty())
        return fail("No colour profile");
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    if (!source)
        return fail("Colour profile of the file cannot be read");
    cmsHPROFILE target = nullptr;
    const std::string& name = image.TargetProfile();
    if (name.empty()) {
        target = cmsCreate_sRGBProfile();
    } else if (name == "ICC_ADOBE_1998" || name == "ICC_CIE_RGB") {
        const std::vector<uint8_t>& bytes = ProgramProfile(name);
        target = bytes.empty() ? nullptr : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    } else {
        target = cmsOpenProfileFromFile(name.c_str(), "r");
    }
    if (!target) {
        cmsCloseProfile(source);
        return fail("Target colour profile " + (name.empty() ? std::string("sRGB") : name) + " cannot be opened");
    }
    const cmsUInt32Number format = image.Channels() == 4 ? TYPE_BGRA_8 : TYPE_BGR_8;
    cmsHTRANSFORM transform = cmsCreateTransform(source, format, target, format, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
    if (!transform)
        return fail("Colour profile conversion is not possible");
    for (int r = 0; r < image.Height(); ++r)
        cmsDoTransform(transform, image.Row(r), image.Row(r), cmsUInt32Number(image.Width()));
    cmsDeleteTransform(transform);
    result.ok = true;
    return result;
}

} // namespace imaging
