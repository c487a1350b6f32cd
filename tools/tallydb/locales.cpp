#include "locales.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <string_view>

namespace tally::tallydb {

namespace {

// The decimal separator of every locale the GNU C library describes (its locale sources'
// LC_NUMERIC), for a system where that locale is not installed: the languages whose numbers
// take a decimal comma, those that take a point, and the countries that write numbers the
// other way from their language. Norwegian's old code "no" goes with nb and nn.
constexpr std::string_view kCommaLanguages =
    "ab agr an ast ayc az be bg br bs ca ce crh cs csb cv da de dsb el es et eu ff fi fo fr "
    "fur fy gl hr hsb ht hu ia id is it ka kab kk kl ku ky lb li lij ln lt lv mg mhr mk mn "
    "nb nds nl nn no oc os pap pl pt quz ro ru rw sah sc se sgs sk sl sq sr sv szl tg tr tt uk "
    "vi wa wo";
constexpr std::string_view kPointLanguages =
    "aa af ak am anp ar as bem ber bhb bho bi bn bo brx byn chr ckb cmn cy doi dv dz en fa "
    "fil ga gd gez gu gv ha hak he hi hif hne hy ig ik iu ja km kn ko kok ks kw lg lo lzh "
    "mag mai mfe mi miq mjw ml mni mnw mr ms mt my nan ne nhn niu nr nso om or pa ps raj rif "
    "sa sat sd shn shs si sid sm so ss st sw ta tcy te th the ti tig tk tl tn to tpi ts ug "
    "unm ur uz ve wae wal xh yi yo yue yuw zh zu";
constexpr std::string_view kOtherWay =
    "az_IR de_CH de_LI en_DK es_DO es_GT es_HN es_MX es_NI es_PA es_PR es_SV es_US fr_CH "
    "it_CH";
// ISO 3166-1 alpha-2.
constexpr std::string_view kCountries =
    "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO "
    "BQ BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ "
    "DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP "
    "GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG "
    "KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML "
    "MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE "
    "PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL "
    "SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM "
    "US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW";

// Whether `word` is one of the space-separated words of `list`.
bool listed(std::string_view list, std::string_view word) {
    for (std::size_t at = list.find(word); at != std::string_view::npos;
         at = list.find(word, at + 1))
        if ((at == 0 || list[at - 1] == ' ') &&
            (at + word.size() == list.size() || list[at + word.size()] == ' '))
            return true;
    return false;
}

// The decimal point of `name` in the system's own locale data, or 0 where it is not there.
char installedDecimalPoint(const std::string& name) {
    locale_t l = ::newlocale(LC_NUMERIC_MASK, name.c_str(), nullptr);
    if (!l)
        return 0;
    const char* r = ::nl_langinfo_l(RADIXCHAR, l);
    const char point = r && (r[0] == ',' || r[0] == '.') && r[1] == '\0' ? r[0] : 0;
    ::freelocale(l);
    return point;
}

}  // namespace

std::string spreadsheetConventions(const std::string& locale, char& decimal, char& separator) {
    std::string noName = "'" + locale + "' is no locale name (write it as de_DE or en_US)";
    std::string lang, country;
    std::size_t i = 0;
    while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
        lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(locale[i++]))));
    if (i < locale.size() && (locale[i] == '_' || locale[i] == '-')) {
        ++i;
        while (i < locale.size() && std::isalnum(static_cast<unsigned char>(locale[i])))
            country.push_back(
                static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i++]))));
        if (country.empty())
            return noName;
    }
    if (i < locale.size() && locale[i] != '.' && locale[i] != '@')
        return noName;
    if (lang == "c" || lang == "posix") {
        decimal = '.';
        separator = ',';
        return {};
    }
    if (lang.size() < 2 || lang.size() > 3 || country.size() > 3)
        return noName;

    // The system's own data where the locale is installed...
    const std::string plain = lang + (country.empty() ? "" : "_" + country);
    char point = installedDecimalPoint(locale);
    if (!point)
        point = installedDecimalPoint(plain + ".UTF-8");
    // ...else the C library's as this program knows it. A name it does not know is refused
    // rather than taken as English: the user meant some locale, and would get the wrong one.
    if (!point) {
        const bool comma = listed(kCommaLanguages, lang);
        if (!comma && !listed(kPointLanguages, lang))
            return "'" + locale + "' names a language this program does not know ('" + lang +
                   "'); name the separator and the decimal point instead: --delimiter ';' "
                   "--decimal-comma";
        if (!country.empty() && !listed(kCountries, country))
            return "'" + locale + "' names a country this program does not know ('" + country +
                   "'); write the country as ISO 3166 does (de_DE, de_AT, en_GB)";
        point = comma != listed(kOtherWay, plain) ? ',' : '.';
    }
    decimal = point;
    separator = point == ',' ? ';' : ',';
    return {};
}

}  // namespace tally::tallydb
