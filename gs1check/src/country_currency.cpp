#include "country_currency.h"

#include <array>
#include <cstring>

namespace hbx::gs1 {
namespace {

// ISO 3166-1 numeric and alpha-2 codes, ascending by numeric code, with the name's message id.
constexpr std::array<Country, 249> kCountries{{
    {"004", "AF", 1},  // Afghanistan
    {"008", "AL", 2},  // Albania
    {"010", "AQ", 3},  // Antarctica
    {"012", "DZ", 4},  // Algeria
    {"016", "AS", 5},  // American Samoa
    {"020", "AD", 6},  // Andorra
    {"024", "AO", 7},  // Angola
    {"028", "AG", 8},  // Antigua and Barbuda
    {"031", "AZ", 9},  // Azerbaijan
    {"032", "AR", 10},  // Argentina
    {"036", "AU", 11},  // Australia
    {"040", "AT", 12},  // Austria
    {"044", "BS", 13},  // Bahamas
    {"048", "BH", 14},  // Bahrain
    {"050", "BD", 15},  // Bangladesh
    {"051", "AM", 16},  // Armenia
    {"052", "BB", 17},  // Barbados
    {"056", "BE", 18},  // Belgium
    {"060", "BM", 19},  // Bermuda
    {"064", "BT", 20},  // Bhutan
    {"068", "BO", 21},  // Bolivia
    {"070", "BA", 22},  // Bosnia and Herzegovina
    {"072", "BW", 23},  // Botswana
    {"074", "BV", 24},  // Bouvet Island
    {"076", "BR", 25},  // Brazil
    {"084", "BZ", 26},  // Belize
    {"086", "IO", 27},  // British Indian Ocean Territory
    {"090", "SB", 28},  // Solomon Islands
    {"092", "VG", 29},  // Virgin Islands (British)
    {"096", "BN", 30},  // Brunei Darussalam
    {"100", "BG", 31},  // Bulgaria
    {"104", "MM", 32},  // Myanmar
    {"108", "BI", 33},  // Burundi
    {"112", "BY", 34},  // Belarus
    {"116", "KH", 35},  // Cambodia
    {"120", "CM", 36},  // Cameroon
    {"124", "CA", 37},  // Canada
    {"132", "CV", 38},  // Cabo Verde
    {"136", "KY", 39},  // Cayman Islands
    {"140", "CF", 40},  // Central African Republic
    {"144", "LK", 41},  // Sri Lanka
    {"148", "TD", 42},  // Chad
    {"152", "CL", 43},  // Chile
    {"156", "CN", 44},  // China
    {"158", "TW", 45},  // Taiwan
    {"162", "CX", 46},  // Christmas Island
    {"166", "CC", 47},  // Cocos (Keeling) Islands
    {"170", "CO", 48},  // Colombia
    {"174", "KM", 49},  // Comoros
    {"175", "YT", 50},  // Mayotte
    {"178", "CG", 51},  // Congo
    {"180", "CD", 52},  // D. R. Congo
    {"184", "CK", 53},  // Cook Islands
    {"188", "CR", 54},  // Costa Rica
    {"191", "HR", 55},  // Croatia
    {"192", "CU", 56},  // Cuba
    {"196", "CY", 57},  // Cyprus
    {"203", "CZ", 58},  // Czechia
    {"204", "BJ", 59},  // Benin
    {"208", "DK", 60},  // Denmark
    {"212", "DM", 61},  // Dominica
    {"214", "DO", 62},  // Dominican Republic
    {"218", "EC", 63},  // Ecuador
    {"222", "SV", 64},  // El Salvador
    {"226", "GQ", 65},  // Equatorial Guinea
    {"231", "ET", 66},  // Ethiopia
    {"232", "ER", 67},  // Eritrea
    {"233", "EE", 68},  // Estonia
    {"234", "FO", 69},  // Faroe Islands
    {"238", "FK", 70},  // Falkland Islands (Malvinas)
    {"239", "GS", 71},  // South Georgia and the South Sandwich Islands
    {"242", "FJ", 72},  // Fiji
    {"246", "FI", 73},  // Finland
    {"248", "AX", 415},  // Åland Islands
    {"250", "FR", 74},  // France
    {"254", "GF", 75},  // French Guiana
    {"258", "PF", 76},  // French Polynesia
    {"260", "TF", 77},  // French Southern Territories
    {"262", "DJ", 78},  // Djibouti
    {"266", "GA", 79},  // Gabon
    {"268", "GE", 80},  // Georgia
    {"270", "GM", 81},  // Gambia
    {"275", "PS", 82},  // Palestinian Territory
    {"276", "DE", 83},  // Germany
    {"288", "GH", 84},  // Ghana
    {"292", "GI", 85},  // Gibraltar
    {"296", "KI", 86},  // Kiribati
    {"300", "GR", 87},  // Greece
    {"304", "GL", 88},  // Greenland
    {"308", "GD", 89},  // Grenada
    {"312", "GP", 90},  // Guadeloupe
    {"316", "GU", 91},  // Guam
    {"320", "GT", 92},  // Guatemala
    {"324", "GN", 93},  // Guinea
    {"328", "GY", 94},  // Guyana
    {"332", "HT", 95},  // Haiti
    {"334", "HM", 96},  // Heard Island and McDonald Islands
    {"336", "VA", 97},  // Holy See (Vatican City State)
    {"340", "HN", 98},  // Honduras
    {"344", "HK", 99},  // Hong Kong
    {"348", "HU", 100},  // Hungary
    {"352", "IS", 101},  // Iceland
    {"356", "IN", 102},  // India
    {"360", "ID", 103},  // Indonesia
    {"364", "IR", 104},  // Iran
    {"368", "IQ", 105},  // Iraq
    {"372", "IE", 106},  // Ireland
    {"376", "IL", 107},  // Israel
    {"380", "IT", 108},  // Italy
    {"384", "CI", 109},  // Cote D'Ivoire
    {"388", "JM", 110},  // Jamaica
    {"392", "JP", 111},  // Japan
    {"398", "KZ", 112},  // Kazakhstan
    {"400", "JO", 113},  // Jordan
    {"404", "KE", 114},  // Kenya
    {"408", "KP", 115},  // North Korea
    {"410", "KR", 116},  // South Korea
    {"414", "KW", 117},  // Kuwait
    {"417", "KG", 118},  // Kyrgyzstan
    {"418", "LA", 119},  // Laos
    {"422", "LB", 120},  // Lebanon
    {"426", "LS", 121},  // Lesotho
    {"428", "LV", 122},  // Latvia
    {"430", "LR", 123},  // Liberia
    {"434", "LY", 124},  // Libya
    {"438", "LI", 125},  // Liechtenstein
    {"440", "LT", 126},  // Lithuania
    {"442", "LU", 127},  // Luxembourg
    {"446", "MO", 128},  // Macao
    {"450", "MG", 129},  // Madagascar
    {"454", "MW", 130},  // Malawi
    {"458", "MY", 131},  // Malaysia
    {"462", "MV", 132},  // Maldives
    {"466", "ML", 133},  // Mali
    {"470", "MT", 134},  // Malta
    {"474", "MQ", 135},  // Martinique
    {"478", "MR", 136},  // Mauritania
    {"480", "MU", 137},  // Mauritius
    {"484", "MX", 138},  // Mexico
    {"492", "MC", 139},  // Monaco
    {"496", "MN", 140},  // Mongolia
    {"498", "MD", 141},  // Moldova
    {"499", "ME", 416},  // Montenegro
    {"500", "MS", 142},  // Montserrat
    {"504", "MA", 143},  // Morocco
    {"508", "MZ", 144},  // Mozambique
    {"512", "OM", 145},  // Oman
    {"516", "NA", 146},  // Namibia
    {"520", "NR", 147},  // Nauru
    {"524", "NP", 148},  // Nepal
    {"528", "NL", 149},  // Netherlands
    {"531", "CW", 417},  // Curaçao
    {"533", "AW", 151},  // Aruba
    {"534", "SX", 418},  // Sint Maarten (Dutch part)
    {"535", "BQ", 419},  // Bonaire, Sint Eustatius and Saba
    {"540", "NC", 152},  // New Caledonia
    {"548", "VU", 153},  // Vanuatu
    {"554", "NZ", 154},  // New Zealand
    {"558", "NI", 155},  // Nicaragua
    {"562", "NE", 156},  // Niger
    {"566", "NG", 157},  // Nigeria
    {"570", "NU", 158},  // Niue
    {"574", "NF", 159},  // Norfolk Island
    {"578", "NO", 160},  // Norway
    {"580", "MP", 161},  // Northern Mariana Islands
    {"581", "UM", 162},  // United States Minor Outlying Islands
    {"583", "FM", 163},  // Micronesia
    {"584", "MH", 164},  // Marshall Islands
    {"585", "PW", 165},  // Palau
    {"586", "PK", 166},  // Pakistan
    {"591", "PA", 167},  // Panama
    {"598", "PG", 168},  // Papua New Guinea
    {"600", "PY", 169},  // Paraguay
    {"604", "PE", 170},  // Peru
    {"608", "PH", 171},  // Philippines
    {"612", "PN", 172},  // Pitcairn
    {"616", "PL", 173},  // Poland
    {"620", "PT", 174},  // Portugal
    {"624", "GW", 175},  // Guinea-Bissau
    {"626", "TL", 176},  // Timor-Leste
    {"630", "PR", 177},  // Puerto Rico
    {"634", "QA", 178},  // Qatar
    {"638", "RE", 179},  // Réunion
    {"642", "RO", 180},  // Romania
    {"643", "RU", 181},  // Russian Federation
    {"646", "RW", 182},  // Rwanda
    {"652", "BL", 420},  // Saint Barthélemy
    {"654", "SH", 183},  // Saint Helena, Ascension and Tristan da Cunha
    {"659", "KN", 184},  // Saint Kitts and Nevis
    {"660", "AI", 185},  // Anguilla
    {"662", "LC", 186},  // Saint Lucia
    {"663", "MF", 421},  // Saint Martin (French part)
    {"666", "PM", 187},  // Saint Pierre and Miquelon
    {"670", "VC", 188},  // Saint Vincent and the Grenadines
    {"674", "SM", 189},  // San Marino
    {"678", "ST", 190},  // Sao Tome and Principe
    {"682", "SA", 191},  // Saudi Arabia
    {"686", "SN", 192},  // Senegal
    {"688", "RS", 422},  // Serbia
    {"690", "SC", 193},  // Seychelles
    {"694", "SL", 194},  // Sierra Leone
    {"702", "SG", 195},  // Singapore
    {"703", "SK", 196},  // Slovakia
    {"704", "VN", 197},  // Vietnam
    {"705", "SI", 198},  // Slovenia
    {"706", "SO", 199},  // Somalia
    {"710", "ZA", 200},  // South Africa
    {"716", "ZW", 201},  // Zimbabwe
    {"724", "ES", 202},  // Spain
    {"728", "SS", 423},  // South Sudan
    {"729", "SD", 424},  // Sudan (the)
    {"732", "EH", 203},  // Western Sahara
    {"740", "SR", 205},  // Suriname
    {"744", "SJ", 206},  // Svalbard and Jan Mayen
    {"748", "SZ", 207},  // Eswatini
    {"752", "SE", 208},  // Sweden
    {"756", "CH", 209},  // Switzerland
    {"760", "SY", 210},  // Syria
    {"762", "TJ", 211},  // Tajikistan
    {"764", "TH", 212},  // Thailand
    {"768", "TG", 213},  // Togo
    {"772", "TK", 214},  // Tokelau
    {"776", "TO", 215},  // Tonga
    {"780", "TT", 216},  // Trinidad and Tobago
    {"784", "AE", 217},  // United Arab Emirates
    {"788", "TN", 218},  // Tunisia
    {"792", "TR", 219},  // Turkey
    {"795", "TM", 220},  // Turkmenistan
    {"796", "TC", 221},  // Turks and Caicos Islands
    {"798", "TV", 222},  // Tuvalu
    {"800", "UG", 223},  // Uganda
    {"804", "UA", 224},  // Ukraine
    {"807", "MK", 225},  // North Macedonia
    {"818", "EG", 226},  // Egypt
    {"826", "GB", 227},  // United Kingdom
    {"831", "GG", 425},  // Guernsey
    {"832", "JE", 426},  // Jersey
    {"833", "IM", 427},  // Isle of Man
    {"834", "TZ", 228},  // Tanzania
    {"840", "US", 229},  // United States
    {"850", "VI", 230},  // Virgin Islands (U.S.)
    {"854", "BF", 231},  // Burkina Faso
    {"858", "UY", 232},  // Uruguay
    {"860", "UZ", 233},  // Uzbekistan
    {"862", "VE", 234},  // Venezuela
    {"876", "WF", 235},  // Wallis and Futuna
    {"882", "WS", 236},  // Samoa
    {"887", "YE", 237},  // Yemen
    {"894", "ZM", 239},  // Zambia
}};

// ISO 4217 numeric and alphabetic codes with their minor unit digits, ascending by numeric code.
constexpr std::array<Currency, 159> kCurrencies{{
    {"008", "ALL", 2, 242},  // Albania Lek
    {"012", "DZD", 2, 243},  // Algerian Dinar
    {"032", "ARS", 2, 244},  // Argentina Peso
    {"036", "AUD", 2, 245},  // Australian Dollar
    {"044", "BSD", 2, 246},  // Bahamian Dollar
    {"048", "BHD", 3, 247},  // Bahraini Dinar
    {"050", "BDT", 2, 248},  // Bangladesh Taka
    {"051", "AMD", 2, 249},  // Armenia Dram
    {"052", "BBD", 2, 250},  // Barbados Dollar
    {"060", "BMD", 2, 251},  // Bermudian Dollar
    {"064", "BTN", 2, 252},  // Bhutan Ngultrum
    {"068", "BOB", 2, 253},  // Bolivian Boliviano
    {"072", "BWP", 2, 254},  // Botswana Pula
    {"084", "BZD", 2, 255},  // Belize Dollar
    {"090", "SBD", 2, 256},  // Solomon Islands Dollar
    {"096", "BND", 2, 257},  // Brunei Dollar
    {"104", "MMK", 2, 258},  // Myanmar Kyat
    {"108", "BIF", 0, 259},  // Burundi Franc
    {"116", "KHR", 2, 260},  // Cambodia Riel
    {"124", "CAD", 2, 261},  // Canadian Dollar
    {"132", "CVE", 2, 262},  // Escudo Caboverdiano
    {"136", "KYD", 2, 263},  // Cayman Islands Dollar
    {"144", "LKR", 2, 264},  // Sri Lankan Rupee
    {"152", "CLP", 0, 265},  // Chilean Peso
    {"156", "CNY", 2, 266},  // Chinese Renminbi
    {"170", "COP", 2, 267},  // Colombian Peso
    {"174", "KMF", 0, 268},  // Comorian Franc
    {"188", "CRC", 2, 269},  // Costa Rican Colon
    {"192", "CUP", 2, 270},  // Cuban Peso
    {"203", "CZK", 2, 271},  // Czech Koruna
    {"208", "DKK", 2, 272},  // Danish Krone
    {"214", "DOP", 2, 273},  // Dominican Republic Peso
    {"222", "SVC", 2, 274},  // El Salvadorian Colon
    {"230", "ETB", 2, 275},  // Ethiopia Birr
    {"232", "ERN", 2, 276},  // Eritrea, Nakfa
    {"238", "FKP", 2, 277},  // Falkland Pound
    {"242", "FJD", 2, 278},  // Fiji Dollar
    {"262", "DJF", 0, 279},  // Djibouti Franc
    {"270", "GMD", 2, 280},  // Gambia Dalasi
    {"292", "GIP", 2, 281},  // Gibraltar Pound
    {"320", "GTQ", 2, 282},  // Guatemala Quetzal
    {"324", "GNF", 0, 283},  // Guinean Franc
    {"328", "GYD", 2, 284},  // Guyana Dollar
    {"332", "HTG", 2, 285},  // Haiti Gourde
    {"340", "HNL", 2, 286},  // Honduras Lempira
    {"344", "HKD", 2, 287},  // Hong Kong Dollar
    {"348", "HUF", 2, 288},  // Hungary Forint
    {"352", "ISK", 0, 289},  // Icelandic Krona
    {"356", "INR", 2, 290},  // Indian Rupee
    {"360", "IDR", 2, 291},  // Indonesia Rupiah
    {"364", "IRR", 2, 292},  // Iranian Riyal
    {"368", "IQD", 3, 293},  // Iraqi Dinar
    {"376", "ILS", 2, 294},  // Israel Shekel
    {"388", "JMD", 2, 295},  // Jamaican Dollar
    {"392", "JPY", 0, 296},  // Japanese Yen
    {"396", "XAD", 0, 297},  // Arab Accounting Dinar
    {"398", "KZT", 2, 298},  // Kazakhstan Tenge
    {"400", "JOD", 3, 299},  // Jordanian Dinar
    {"404", "KES", 2, 300},  // Kenyan Shilling
    {"408", "KPW", 2, 301},  // North Korean Won
    {"410", "KRW", 0, 302},  // South Korean Won
    {"414", "KWD", 3, 303},  // Kuwaiti Dinar
    {"417", "KGS", 2, 304},  // Kyrgyzstan, Som
    {"418", "LAK", 2, 305},  // Laos Kip
    {"422", "LBP", 2, 306},  // Lebanese Pound
    {"426", "LSL", 2, 307},  // Lesotho Maloti
    {"430", "LRD", 2, 308},  // Liberian Dollar
    {"434", "LYD", 3, 309},  // Libyan Dinar
    {"446", "MOP", 2, 310},  // Macao Pataca
    {"454", "MWK", 2, 311},  // Malawian Kwacha
    {"458", "MYR", 2, 312},  // Malaysian Ringgit
    {"462", "MVR", 2, 313},  // Maldives Rufiyaa
    {"480", "MUR", 2, 314},  // Mauritius Rupee
    {"484", "MXN", 2, 315},  // Mexican Peso
    {"496", "MNT", 2, 316},  // Mongolia Tugrik
    {"498", "MDL", 2, 317},  // Moldovian Leu
    {"504", "MAD", 2, 318},  // Moroccan Dirham
    {"512", "OMR", 3, 319},  // Riyal Omani
    {"516", "NAD", 2, 320},  // Namibian Dollar
    {"524", "NPR", 2, 321},  // Nepalese Rupee
    {"532", "XCG", 2, 322},  // Caribbean Guilder
    {"533", "AWG", 2, 323},  // Aruban Florin
    {"548", "VUV", 0, 324},  // Vanuatu Vatu
    {"554", "NZD", 2, 325},  // New Zealand Dollar
    {"558", "NIO", 2, 326},  // Nicaragua Cordoba
    {"566", "NGN", 2, 327},  // Nigeria Naira
    {"578", "NOK", 2, 328},  // Norwegian Krone
    {"586", "PKR", 2, 329},  // Pakistani Rupee
    {"590", "PAB", 2, 330},  // Panama Balboa
    {"598", "PGK", 2, 331},  // Papua New Guinea Kina
    {"600", "PYG", 0, 332},  // Paraguay Guarani
    {"604", "PEN", 2, 333},  // Peru New Sol
    {"608", "PHP", 2, 334},  // Philippine Peso
    {"634", "QAR", 2, 335},  // Qatari Riyal
    {"643", "RUB", 2, 336},  // Russian Ruble
    {"646", "RWF", 0, 337},  // Rwanda Franc
    {"654", "SHP", 2, 338},  // St Helena Pound
    {"682", "SAR", 2, 339},  // Saudi Riyal
    {"690", "SCR", 2, 340},  // Seychelles Rupee
    {"702", "SGD", 2, 341},  // Singapore Dollar
    {"704", "VND", 0, 342},  // Vietnam Dong
    {"706", "SOS", 2, 343},  // Somali Shilling
    {"710", "ZAR", 2, 344},  // South African Rand
    {"728", "SSP", 2, 345},  // South Sudanese Pound
    {"748", "SZL", 2, 346},  // Swazi Lilangeni
    {"752", "SEK", 2, 347},  // Swedish Krona
    {"756", "CHF", 2, 348},  // Swiss Franc
    {"760", "SYP", 2, 349},  // Syrian Pound
    {"764", "THB", 2, 350},  // Thailand Baht
    {"776", "TOP", 2, 351},  // Tongan Pa'anga
    {"780", "TTD", 2, 352},  // Trinidad & Tobago Dollar
    {"784", "AED", 2, 353},  // UAE Dirham
    {"788", "TND", 3, 354},  // Tunisia Tunisian Dinar
    {"800", "UGX", 0, 355},  // Ugandian Shilling
    {"807", "MKD", 2, 356},  // Macedonian Denar
    {"818", "EGP", 2, 357},  // Egytian Pound
    {"826", "GBP", 2, 358},  // Sterling
    {"834", "TZS", 2, 359},  // Tanzanian Shilling
    {"840", "USD", 2, 360},  // US Dollar
    {"858", "UYU", 2, 361},  // Uruguayan Peso
    {"860", "UZS", 2, 362},  // Uzbekistani Sum
    {"882", "WST", 2, 363},  // Western Samoa Tala
    {"886", "YER", 2, 364},  // Yemen Riyal
    {"901", "TWD", 2, 365},  // Taiwanese NT Dollar
    {"924", "ZGW", 2, 366},  // Zimbabwe Gold
    {"925", "SLE", 2, 367},  // Sierra Leonean Leone (new)
    {"926", "VED", 2, 368},  // Venezuelan Digital Bolívar
    {"928", "VES", 2, 428},  // Venezuelan Sovereign Bolívar
    {"929", "MRU", 2, 429},  // Mauritanian Ouguiya
    {"930", "STN", 2, 430},  // São Tomé and Príncipe Dobra
    {"933", "BYN", 2, 431},  // Belarusian Ruble
    {"934", "TMT", 2, 432},  // Turkmenistani New Manat
    {"936", "GHS", 2, 433},  // Ghanaian Cedi
    {"938", "SDG", 2, 434},  // Sudanese Pound
    {"941", "RSD", 2, 435},  // Serbian Dinar
    {"943", "MZN", 2, 436},  // Mozambican Metical
    {"944", "AZN", 2, 437},  // Azerbaijani Manat
    {"946", "RON", 2, 438},  // Romanian Leu
    {"947", "CHE", 2, 439},  // WIR Euro
    {"948", "CHW", 2, 440},  // WIR Franc
    {"949", "TRY", 2, 441},  // Turkish Lira
    {"950", "XAF", 0, 442},  // Franc de la Communaute financi
    {"951", "XCD", 2, 443},  // East Caribbean Dollar
    {"952", "XOF", 0, 444},  // CFA Franc BCEAO
    {"953", "XPF", 0, 445},  // CFP Franc
    {"967", "ZMW", 2, 446},  // Zambian Kwacha
    {"968", "SRD", 2, 447},  // Surinamese Dollar
    {"969", "MGA", 2, 448},  // Malagasy Ariary
    {"971", "AFN", 2, 449},  // Afghan Afghani
    {"972", "TJS", 2, 450},  // Tajikistani Somoni
    {"973", "AOA", 2, 451},  // Angolan Kwanza
    {"975", "BGN", 2, 452},  // Bulgarian Lev
    {"976", "CDF", 2, 453},  // Congo, Dem. Rep. Franc
    {"977", "BAM", 2, 454},  // Bosnian Convertible Mark
    {"978", "EUR", 2, 455},  // Euro
    {"980", "UAH", 2, 456},  // Ukraine Hryvna
    {"981", "GEL", 2, 457},  // Georgian Lari
    {"985", "PLN", 2, 458},  // Poland New Zloty
    {"986", "BRL", 2, 459},  // Brazilian Real
}};

bool code_matches(const char *row_code, std::string_view text)
{
    const size_t n = std::strlen(row_code);
    return text.size() >= n && text.compare(0, n, row_code) == 0;
}

template <class Row, size_t N>
int find(const std::array<Row, N> &table, const char *Row::*code, std::string_view text)
{
    for (size_t i = 0; i < N; ++i)
        if (code_matches(table[i].*code, text))
            return int(i);
    return -1;
}

} // namespace

std::span<const Country> country_table() { return kCountries; }
std::span<const Currency> currency_table() { return kCurrencies; }

int country_index(std::string_view code) { return find(kCountries, &Country::numeric, code); }
int country_index_alpha2(std::string_view code) { return find(kCountries, &Country::alpha2, code); }

int32_t country_name_id(std::string_view code)
{
    const int i = country_index(code);
    return i < 0 ? kUnknownCountryId : kCountries[size_t(i)].name_id;
}

int32_t country_name_id_alpha2(std::string_view code)
{
    const int i = country_index_alpha2(code);
    return i < 0 ? kUnknownCountryId : kCountries[size_t(i)].name_id;
}

int currency_index(std::string_view code) { return find(kCurrencies, &Currency::numeric, code); }

int32_t currency_name_id(std::string_view code)
{
    const int i = currency_index(code);
    return i < 0 ? kUnknownCurrencyId : kCurrencies[size_t(i)].name_id;
}

} // namespace hbx::gs1
