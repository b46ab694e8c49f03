// Race venues per country, full names and short forms, in the order they are
// stored. Names are byte for byte as the exchange writes them, odd spellings
// included ("Folkstone", "Goteburg", "Maisons-Laffite" beside
// "Maisons-Laffitte", "PARK" and "PARX"): the keys must match the menu's.
// Repeats within a list are kept; they store one key.
#include "exchange/tables/venue_tables.h"

#include <iterator>

#include "foundation/text.h"

namespace {

// UK, exchange "1", "UK".
constexpr const char* kUK[] = {
    "Aintree", "Aint", "Ascot", "Ayr", "Bangor", "Bang", "Bath", "Beverley", "Bev", "Brighton",
    "Brig", "Carlisle", "Carl", "Cartmel", "Cart", "Catterick", "Catt", "Cheltenham", "Chelt",
    "Chepstow", "Chep", "Chester", "Chest", "Doncaster", "Donc", "Epsom", "Epsm", "Exeter", "Extr",
    "Fakenham", "Fake", "Ffos Las", "FfosL", "Folkstone", "Folk", "Fontwell", "Font",
    "Great Leighs", "GLghs", "Goodwood", "Good", "Hamilton", "Ham", "Haydock", "Hayd", "Hereford",
    "Here", "Hexham", "Hex", "Hunt", "Kelso", "Kempton", "Kemp", "Leicester", "Leic", "Lingfield",
    "Ling", "Ludlow", "Ludl", "Market Rasen", "MrktR", "Musselburgh", "Muss", "Newbury", "Newb",
    "Newcastle", "Newc", "Newmarket", "Newm", "Newton Abbot", "Newt", "Nottingham", "Nott", "Perth",
    "Perth", "Plumpton", "Plump", "Pontefract", "Ponte", "Redcar", "Redc", "Ripon", "Salisbury",
    "Salis", "Sandown", "Sand", "Sedgefield", "Sedge", "Southwell", "Sthl", "Stratford", "Strat",
    "Taunton", "Taun", "Thirsk", "Towcester", "Towc", "Uttoxeter", "Uttox", "Warwick", "Warw",
    "Wetherby", "Weth", "Wincanton", "Winc", "Windsor", "Wind", "Wolverhampton", "Wolv",
    "Worcester", "Worc", "Yarmouth", "Yarm", "York",
};
// The count guards the list against a lost comma: C++ joins neighbouring string literals, so
// "Aintree" "Aint" would silently become the single name "AintreeAint" and both keys would vanish.
// The array would then hold 113 entries and the build would stop here. Adding or removing a name
// means changing the number with it. It counts entries, not keys: "Perth" stands twice and both
// give "1_perth".
static_assert(std::size(kUK) == 114);

// Ireland, exchange "1", "IRE".
constexpr const char* kIreland[] = {
    "Ballinrobe", "Ballin", "Bellewstown", "Belle", "Clonmel", "Clon", "Cork", "Down Royal",
    "DownR", "Downpatrick", "DownP", "Dundalk", "Dund", "Fairyhouse", "Fairy", "Galway", "Gal",
    "Gowran Park", "GowP", "Killarney", "Killar", "Kilbeggan", "Kilb", "Laytown", "Layt",
    "Leopardstown", "Leop", "Limerick", "Lim", "Listowel", "List", "Naas", "Navan", "Punchestown",
    "Punch", "Roscommon", "Rosc", "Shelbourne", "Shelb", "Sligo", "The Curragh", "Curr", "Thurles",
    "Thurl", "Tipperary", "Tipp", "Tralee", "Tral", "Tramore", "Tram", "Wexford", "Wex",
};
// A name is found only as a whole, so the article matters: "The Curragh" and "Curr" have keys,
// "Curragh" alone has none. Cork, Naas, Navan and Sligo have a single entry each.
static_assert(std::size(kIreland) == 52);

// Australia, exchange "2", "AUS". The short forms carry their tag: "Cant (AUS)",
// not "Cant".
constexpr const char* kAustralia[] = {
    "Canterbury", "Cant (AUS)", "Randwick", "Rand (AUS)", "Rosehill", "Rose (AUS)", "Warwick Farm",
    "WFrm (AUS)", "Menangle", "Mngl (AUS)", "Albury", "Alby (AUS)", "Armidale", "Armi (AUS)",
    "Ballina", "Bali (AUS)", "Bankstown", "Bank (AUS)", "Bathurst", "Bath (AUS)", "Blayney",
    "Blay (AUS)", "Bowraville", "Bowr (AUS)", "Broken Hill", "BrnH (AUS)", "Bulli", "Bull (AUS)",
    "Canberra", "Canberra (ACT)", "Canb (AUS)", "Casino", "Casi (AUS)", "Cessnock", "Cess (AUS)",
    "Coffs Harbour", "Coff (AUS)", "Coolamon", "Cool (AUS)", "Coonabarabran", "Cona (AUS)",
    "Coonamble", "Cnbl (AUS)", "Corowa", "Coro (AUS)", "Cootamundra", "Coot (AUS)", "Cowra",
    "Cowr (AUS)", "Dubbo", "Dubb (AUS)", "Eugowra", "Eugo (AUS)", "Fairfield", "Fair (AUS)",
    "Forbes", "Forb (AUS)", "Gilgandra", "Gilg (AUS)", "Glen Innes", "GInn (AUS)", "Gosford",
    "Gosf (AUS)", "Goulburn", "Goul (AUS)", "Grafton", "Graf (AUS)", "Griffith", "Grif (AUS)",
    "Gundagai", "Gund (AUS)", "Gunnedah", "Gunn (AUS)", "Hawkesbury", "Hawk (AUS)", "Inverell",
    "Inve (AUS)", "Junee", "Jnee (AUS)", "Kembla Grange", "KemG (AUS)", "Kempsey", "Kemp (AUS)",
    "Leeton", "Leet (AUS)", "Lismore", "Lism (AUS)", "Maitland", "Mait (AUS)", "Moree",
    "Mree (AUS)", "Moruya", "Moru (AUS)", "Mudgee", "Mudg (AUS)", "Murwillumbah", "Murw (AUS)",
    "Muswellbrook", "Musw (AUS)", "Narrabri", "Nbri (AUS)", "Narrandera", "Ndra (AUS)", "Narromine",
    "Narr (AUS)", "Newcastle", "Newc (AUS)", "Nowra", "Nowr (AUS)", "Orange", "Orng (AUS)",
    "Parkes", "Park (AUS)", "Peak Hill", "Peak (AUS)", "Penrith", "Penr (AUS)", "Port Macquarie",
    "PMaq (AUS)", "Queanbeyan", "Quea (AUS)", "Quirindi", "Quir (AUS)", "Sapphire Coast",
    "Sapp (AUS)", "Scone", "Scne (AUS)", "Tamworth", "Tamw (AUS)", "Taree", "Tare (AUS)", "Temora",
    "Temo (AUS)", "Wagga", "Wagg (AUS)", "Walcha", "Walc (AUS)", "Warren", "Warn (AUS)",
    "West Wyalong", "WeWy (AUS)", "Wellington", "Well (AUS)", "Wyong", "Wyng (AUS)", "Young",
    "Youn (AUS)", "Morphettville", "Morp (AUS)", "Globe Derby", "GlbD (AUS)", "Balaklava",
    "Bala (AUS)", "Bordertown", "Bord (AUS)", "Clare", "Clre (AUS)", "Gawler", "Gawl (AUS)",
    "Halidon", "Hali (AUS)", "Kangaroo Island", "KaIs (AUS)", "Kapunda", "Kapd (AUS)",
    "Mount Gambier", "MGam (AUS)", "Murray Bridge", "MBdg (AUS)", "Naracoorte", "Nara (AUS)",
    "Oakbank", "Oakb (AUS)", "Penola", "Peno (AUS)", "Port Augusta", "PAug (AUS)", "Port Lincoln",
    "PLin (AUS)", "Port Pirie", "PtPr (AUS)", "Strathalbyn", "Stra (AUS)", "Whyalla", "Whya (AUS)",
    "Victor Harbor", "VicH (AUS)", "Caulfield", "Caul (AUS)", "Flemington", "Flem (AUS)", "Sandown",
    "Sand (AUS)", "Melton", "Melt (AUS)", "Moonee Valley", "MVal (AUS)", "Ararat", "Arar (AUS)",
    "Avoca", "Avoc (AUS)", "Bacchus Marsh", "BMsh (AUS)", "Bairnsdale", "Bair (AUS)", "Ballarat",
    "Ball (AUS)", "Benalla", "Bena (AUS)", "Bendigo", "Bend (AUS)", "Boort", "Boor (AUS)",
    "Camperdown", "Camp (AUS)", "Casterton", "Cast (AUS)", "Charlton", "Char (AUS)", "Cobram",
    "Cobr (AUS)", "Colac", "Cola (AUS)", "Coleraine", "Cole (AUS)", "Cranbourne", "Cran (AUS)",
    "Donald", "Donl (AUS)", "Dunkeld", "Dunk (AUS)", "Echuca", "Echu (AUS)", "Edenhope",
    "Eden (AUS)", "Geelong", "Geel (AUS)", "Gunbower", "Gunb (AUS)", "Hamilton", "Haml (AUS)",
    "Hanging Rock", "HRck (AUS)", "Horsham", "Hshm (AUS)", "Kerang", "Kera (AUS)", "Kilmore",
    "Kilm (AUS)", "Kyneton", "Kyne (AUS)", "Manangatang", "Mtng (AUS)", "Maryborough", "Mary (AUS)",
    "Mildura", "Mdra (AUS)", "Moe", "Moe (AUS)", "Mornington", "Morn (AUS)", "Mortlake",
    "Mort (AUS)", "Murtoa", "Murt (AUS)", "Nyah", "Nyah (AUS)", "Ouyen", "Ouyn (AUS)", "Pakenham",
    "Pakn (AUS)", "Sale", "Sale (AUS)", "Seymour", "Seym (AUS)", "Shepparton", "Shep (AUS)",
    "St.Arnaud", "StAr (AUS)", "Stawell", "Staw (AUS)", "Stony Creek", "StCr (AUS)", "Swan Hill",
    "SwnH (AUS)", "Tatura", "Tatu (AUS)", "Terang", "Tera (AUS)", "Traralgon", "Trar (AUS)",
    "Wangaratta", "Wang (AUS)", "Warragul", "Wgul (AUS)", "Warrnambool", "Warr (AUS)", "Wedderburn",
    "Wedd (AUS)", "Werribee", "Werr (AUS)", "Wodonga", "Wodg (AUS)", "Yarra Glen", "YGln (AUS)",
    "Yarra Valley", "YarV (AUS)", "Doomben", "Doom (AUS)", "Eagle Farm", "EFrm (AUS)",
    "Albion Park", "APrk (AUS)", "Beaudesert", "Beau (AUS)", "Bundaberg", "Bund (AUS)", "Cairns",
    "Crns (AUS)", "Charleville", "Chrv (AUS)", "Dalby", "Dalb (AUS)", "Deagon", "Deag (AUS)",
    "Emerald", "Emer (AUS)", "Gatton", "Gatt (AUS)", "Gold Coast", "GCst (AUS)", "Goondiwindi",
    "Goon (AUS)", "Innisfail", "Inni (AUS)", "Ipswich", "Ipsw (AUS)", "Kilcoy", "Kilc (AUS)",
    "Mackay", "Mack (AUS)", "Mount Isa", "MIsa (AUS)", "Redcliffe", "Redc (AUS)", "Rockhampton",
    "Rock (AUS)", "Roma", "Roma (AUS)", "Sunshine Coast", "SCst (AUS)", "Toowoomba", "Toow (AUS)",
    "Townsville", "Town (AUS)", "Warwick", "Warw (AUS)", "Yeppoon", "Yepp (AUS)", "Ascot",
    "Asct (AUS)", "Belmont", "Belm (AUS)", "Gloucester Park", "GlPk (AUS)", "Albany", "Alba (AUS)",
    "Broome", "Brme (AUS)", "Bunbury", "Bunb (AUS)", "Busselton", "Buss (AUS)", "Carnarvon",
    "Carn (AUS)", "Esperance", "Espe (AUS)", "Geraldton", "Gera (AUS)", "Harvey", "Harv (AUS)",
    "Kalgoorlie", "Kalg (AUS)", "Kellerberrin", "Kell (AUS)", "Mount Barker", "MtBk (AUS)",
    "Narrogin", "Ngin (AUS)", "Northam", "Nort (AUS)", "Pinjarra", "Pinj (AUS)", "Port Hedland",
    "Phed (AUS)", "Roebourne", "Roeb (AUS)", "Toodyay", "Tood (AUS)", "Wagin", "Wagi (AUS)", "York",
    "York (AUS)", "Burnie", "Burn (AUS)", "Carrick", "Carr (AUS)", "Devonport", "Devn (AUS)",
    "Hobart", "Hoba (AUS)", "Launceston", "Laun (AUS)", "Longford", "Long (AUS)", "Darwin",
    "Darw (AUS)", "Alice Springs", "ASpr (AUS)",
};
// The count is odd because Canberra has three entries, "Canberra", "Canberra (ACT)" and "Canb
// (AUS)", in a list otherwise written as a full name followed by its tagged short form. The tag is
// part of the key, blank and brackets included: "Cant (AUS)" is stored as "2_cant (aus)".
static_assert(std::size(kAustralia) == 419);

// New Zealand, exchange "2", "NZL".
constexpr const char* kNewZealand[] = {
    "Addington", "Addi (NZL)", "Alexandra Park", "Alex (NZL)", "Arawa Park", "Araw (NZL)",
    "Ascot Park", "AsPk (NZL)", "Ashburton", "Ashb (NZL)", "Avondale", "Avon (NZL)", "Awapuni",
    "Awap (NZL)", "Blenheim", "Blen (NZL)", "Cambridge", "Camb (NZL)", "Cromwell", "Crom (NZL)",
    "Dargaville", "Darg (NZL)", "Egmont", "Egmo (NZL)", "Ellerslie", "Elle (NZL)",
    "Forbury Park (NZL)", "Forbury Park", "Forbury Park (NZ)", "Foxton", "Foxt (NZL)", "Geraldine",
    "Gdne (NZL)", "Gisborne", "Gisb (NZL)", "Gore", "Gore (NZL)", "Greymouth", "Grey (NZL)",
    "Hastings", "Hast (NZL)", "Hatrick", "Hatr (NZL)", "Hawera", "Hawe (NZL)", "Hokitika",
    "Hoki (NZL)", "Hutt Park", "Hutt (NZL)", "Kurow", "Kuro (NZL)", "Makaraka", "Maka (NZL)",
    "Manawatu", "Mana (NZL)", "Matamata", "Mata (NZL)", "Manukau", "Mkau (NZL)", "Motukarara",
    "Motu (NZL)", "Mt Harding", "MtHa (NZL)", "Oamaru", "Oama (NZL)", "Omoto", "Omot (NZL)",
    "Otaki", "Otak (NZL)", "Paeroa", "Paro (NZL)", "Phar Lap", "PLap (NZL)", "Pukekohe",
    "Puke (NZL)", "Pukekura", "Pkur (NZL)", "Reefton", "Reef (NZL)", "Riccarton Park", "Ricc (NZL)",
    "Riverton", "Rive (NZL)", "Rotorua", "Roto (NZL)", "Ruakaka", "Ruak (NZL)", "Stratford",
    "Stfd (NZL)", "Taupo", "Taup (NZL)", "Tauherenikau", "Tauh (NZL)", "Tauranga", "Taur (NZL)",
    "Te Aroha", "TeAr (NZL)", "Te Awamutu", "TeAw (NZL)", "Te Kapua", "Tkap (NZL)", "Te Kupenga",
    "TKup (NZL)", "Te Rapa", "TRap (NZL)", "Te Teko", "TeTe (NZL)", "Thames", "Tmes (NZL)",
    "Trentham", "Tren (NZL)", "Waikouaiti", "Waik (NZL)", "Waimate", "Waim (NZL)", "Waipukurau",
    "Waip (NZL)", "Wairoa", "Wair (NZL)", "Waterlea", "Wlea (NZL)", "Waverley", "Wave (NZL)",
    "Wanganui", "Wnui (NZL)", "Wingatui", "Wing (NZL)", "Winton", "Wint (NZL)", "Woodville",
    "Wood (NZL)", "Wyndham", "Wynd (NZL)",
};
// Odd here too: Forbury Park is entered bare, with "(NZL)" and with "(NZ)", three separate keys,
// since a look-up does not strip or interpret a tag. The remaining 130 entries are 65 pairs.
static_assert(std::size(kNewZealand) == 133);

// USA, exchange "1", "USA". Venues of Canada and Chile are filed here too.
constexpr const char* kUSA[] = {
    "Albuquerque", "Albu", "Aqueduct", "Aque", "Arapahoe Park", "Arap", "Arlington Park", "Arl",
    "Assiniboia Downs", "Assin", "Atlantic City", "AtlanC", "Bay Meadows", "BayM", "Belmont Park",
    "Belmont", "Beulah Park", "Beulah", "Blue Ribbon Downs", "BlueRD", "Calder Race Course",
    "Calder", "Canterbury Park", "Cant", "Charles Town", "Charles Town Races & Slots", "CharlT",
    "Churchill Downs", "Church", "Colonial Downs", "ColD", "Del Mar", "Delta Downs", "DeltaD",
    "Delaware Park", "Delaw", "Ellis Park", "Ellis", "Emerald Downs", "Emer", "Evangeline Downs",
    "EvangD", "Fair Grounds", "FairG", "Fair Meadows", "FairM", "Fairmount Park", "FairmP",
    "Fairplex Park", "FairP", "Ferndale", "Fern", "Finger Lakes", "FingL", "Fonner Park", "FonnP",
    "Fort Erie", "FortE", "Fresno Fair", "FresnoF", "Golden Gate Fields", "Golden",
    "Great Lakes Downs", "GreatLK", "Gulfstream Park", "Gulf", "Hastings Park", "Hast", "Hawthorne",
    "Hawth", "Hialeah", "Hialeah", "Hipodromo Chile", "Hipodromo", "Hollywood Park", "HollyP",
    "Hoosier Park", "Hoos", "Horsemen's Park", "HorsemP", "Indiana", "Indiana", "Keeneland",
    "Keenl", "Kentucky Downs", "KentD", "Laurel Park", "Laurel", "Les Bois Park", "Les Bois",
    "Lone Star Park", "Lone St", "Los Alamitos", "Los Ala", "Louisiana Downs", "Louis",
    "Marquis Downs", "Marq", "Meadowlands", "Meadow", "Monmouth Park", "Monm", "Mountaineer Park",
    "MountP", "Northlands Park", "NorthP", "Oaklawn Park", "OaklP", "Penn National", "Penn", "PARK",
    "PARX", "Parx Racing At Philadelphia Park", "Philadelphia Park", "Philly", "Pimlico", "Pimlico",
    "Playfair", "Playf", "Pleasanton", "Pleas", "Portland Meadows", "PortlM", "Prairie Meadows",
    "PrairM", "Presque Isle Downs", "PrIsleD", "Remington Park", "RemmP", "Retama Park", "RetamP",
    "Rillito Park", "RillitP", "River Downs", "RiverD", "Rockingham Park", "RockP", "Ruidoso Downs",
    "RuidD", "Sacramento", "Sacra", "Sam Houston", "SamH", "Santa Anita", "Santa", "Santa Rosa",
    "SantaR", "Saratoga", "Sara", "Solano", "Solan", "Sportsman's Park", "SportsP", "Stockton",
    "Stock", "Suffolk Downs", "SuffD", "Sunland Park", "SunP", "Sun Ray Park", "SunRP",
    "Tampa Bay Downs", "Tampa", "Thistledown", "Thistle", "Turf Paradise", "TPara", "Turfway Park",
    "Turfway", "Valparaiso Sporting Club", "Valparaiso", "Will Rogers Downs", "WillRD", "Woodbine",
    "Woodb", "Woodlands", "Woodl", "Yavapai Downs", "Yavap", "Zia Park", "ZiaP", "Zia",
    "Thistle / Beulah", "Thi/Beu", "Thistle / River", "Thi/Riv", "Kentucky / Turfway", "TwP/Ken",
};
// 188 entries give fewer keys, as "Hialeah", "Indiana" and "Pimlico" each stand twice. The joint
// forms such as "Thi/Beu" are ordinary names: the slash is not split, so the menu's text must have
// it in the same place. Since the code comes from the list and not from the venue, "Hipodromo
// Chile" is answered with "USA".
static_assert(std::size(kUSA) == 188);

// South Africa, exchange "1", "RSA".
constexpr const char* kSouthAfrica[] = {
    "Arlington", "Arl (RSA)", "Fairview", "Fair (RSA)", "Clairwood", "Clair (RSA)", "Plt Greyville",
    "Greyville", "Grey (RSA)", "Scottsville", "Scots (RSA)", "Flamingo Park", "FlamP (RSA)",
    "Bloemfontein", "Bloem (RSA)", "Gosforth", "Gosf (RSA)", "Newmkt (RSA)", "Turffontein",
    "Turf (RSA)", "Vaal", "Vaal (RSA)", "Durbanville", "Durban (RSA)", "Plt Kenilworth",
    "Kenilworth", "Kenil (RSA)",
};
// Greyville and Kenilworth take three entries each because the "Plt" form is a name of its own;
// the prefix is not removed on look-up. "Newmkt (RSA)" has no full name beside it.
static_assert(std::size(kSouthAfrica) == 27);

// France, exchange "1", "FRA".
constexpr const char* kFrance[] = {
    "Auteuil", "Aut", "Bordeaux", "Bord", "Cagnes Sur Mer", "Cagnes", "Chantilly", "Chant",
    "Clairfontaine", "Cfont", "Compiegne", "Comp", "Deauville", "Deau", "Dieppe", "Dieppe",
    "Enghien-Soisy", "Engh", "Fontainebleau", "Longchamp", "Long", "Lyon La Soie", "Lyon Parilly",
    "Lyon", "Maisons-Laffite", "Maisons-Laffitte", "MLaff", "Marseille Vivaux", "Marseille",
    "Vivaux", "Pau", "Saint-Cloud", "Saint", "Strasbourg", "Stras", "Toulouse", "Toul", "Vichy",
    "Vincennes", "Vincen",
};
// "Dieppe" stands twice and stores one key. Lyon needs "Lyon La Soie", "Lyon Parilly" and the bare
// "Lyon", as the short form does not match the longer names by prefix.
static_assert(std::size(kFrance) == 40);

// Germany, exchange "1", "GER".
constexpr const char* kGermany[] = {
    "Baden-Baden", "Baden", "Bremen", "Brem", "Cologne", "Col", "Dortmund", "Dort", "Dusseldorf",
    "Duss", "Frankfurt", "Frank", "Hamburg", "Hamb", "Hannover", "Hann", "Krefeld", "Kref",
    "Munich", "Neuss",
};
// Nine venues with a short form and two without, Munich and Neuss, make the 20.
static_assert(std::size(kGermany) == 20);

// Italy, exchange "1", "ITA".
constexpr const char* kItaly[] = {
    "Capannelle (Rome)", "Capan", "Firenze", "Firen", "Livorno", "Livor", "Merano", "Pisa",
    "San Siro (Milan)", "San", "Siena", "Treviso", "Trev",
};
// The town in brackets belongs to the name: "Capannelle (Rome)" is found, "Capannelle" is not.
// Likewise "San" matches only a venue called exactly that, not whatever begins with it.
static_assert(std::size(kItaly) == 13);

// UAE, exchange "1", "UAE".
constexpr const char* kUAE[] = {
    "Nad Al Sheba", "Nad Al", "Jebel Ali", "Jebel", "Meydan",
};
// Inner blanks count, as the look-up trims only the ends: "Nad Al Sheba" is kept as "1_nad al
// sheba".
static_assert(std::size(kUAE) == 5);

// Turkey, exchange "1", "TUR".
constexpr const char* kTurkey[] = {
    "Istanbul", "Istanb (TUR)",
};
// Unlike most short forms filed under exchange "1", this one carries its country tag, and "Istanb"
// without it has no key.
static_assert(std::size(kTurkey) == 2);

// Singapore, exchange "1", "SG".
constexpr const char* kSingapore[] = {
    "Kranji",
};
static_assert(std::size(kSingapore) == 1);

// Sweden, exchange "1", "SWE". Most venues twice: with their Swedish letters and in plain ASCII.
constexpr const char* kSweden[] = {
    "Axevalla", "Axev", "Åby", "Aby", "Amal", "Are", "Arjang", "Arvika", "Bergsåker", "Berg",
    "Boden", "Bollnas", "Boll", "Dannero", "Dann", "Eskilstuna", "Eskil", "Färjestad", "Farje",
    "Gävle", "Gavle", "Goteburg", "Gote", "Hagfors", "Hagf", "Hagmyren", "Hagmy", "Halmstad",
    "Halm", "Jägersro", "Jager", "Kalmar", "Karlshamn", "Karls", "Klampenborg", "Klamp",
    "Lindesberg", "Lind", "Lycksele", "Lyck", "Mantorp", "Mant", "Örebro", "Orebro", "Östersund",
    "Oster", "Oviken", "Ovik", "Rättvik", "Ratt", "Romme", "Skelleftea", "Skell", "Solänget",
    "Solan", "Solvalla", "Solv", "Taby", "Tingsryd", "Ting", "Umeå", "Umea", "Visby", "Vaggeryd",
    "Vagg",
};
// Both spellings are needed because keys are compared byte by byte and lower-casing replaces one
// char with one char, so it cannot turn a two-byte letter into a plain one. In UTF-8 "Åby" has
// four bytes and "Aby" three, hence two keys. This file's encoding must therefore stay the one the
// venue names arrive in.
static_assert(std::size(kSweden) == 65);

}  // namespace

// A constexpr object at namespace scope has internal linkage unless declared otherwise; the extern
// keeps these lists visible to other source files. The second value becomes the front of each key,
// the third is the text RaceVenueCountry returns.
extern constexpr pelkRaceVenues kRaceVenuesUK{"UK", "1", "UK", kUK};
extern constexpr pelkRaceVenues kRaceVenuesIreland{"Ireland", "1", "IRE", kIreland};
// Exchange "2" keeps these names apart from their British namesakes: "York" is "2_york" here and
// "1_york" in the UK list, so both can live in one map. Ascot, Hamilton, Newcastle, Sandown and
// Warwick rely on the same split.
extern constexpr pelkRaceVenues kRaceVenuesAustralia{"Australia", "2", "AUS", kAustralia};
extern constexpr pelkRaceVenues kRaceVenuesNewZealand{"NewZealand", "2", "NZL", kNewZealand};
extern constexpr pelkRaceVenues kRaceVenuesUSA{"USA", "1", "USA", kUSA};
extern constexpr pelkRaceVenues kRaceVenuesSouthAfrica{"SouthAfrica", "1", "RSA", kSouthAfrica};
extern constexpr pelkRaceVenues kRaceVenuesFrance{"France", "1", "FRA", kFrance};
extern constexpr pelkRaceVenues kRaceVenuesGermany{"Germany", "1", "GER", kGermany};
extern constexpr pelkRaceVenues kRaceVenuesItaly{"Italy", "1", "ITA", kItaly};
extern constexpr pelkRaceVenues kRaceVenuesUAE{"UAE", "1", "UAE", kUAE};
extern constexpr pelkRaceVenues kRaceVenuesTurkey{"Turkey", "1", "TUR", kTurkey};
// The code is handed back exactly as written here, so a caller comparing countries has to expect
// the two letters "SG", not a three-letter form.
extern constexpr pelkRaceVenues kRaceVenuesSingapore{"Singapore", "1", "SG", kSingapore};
extern constexpr pelkRaceVenues kRaceVenuesSweden{"Sweden", "1", "SWE", kSweden};

// The order matters when the lists are stored one after another, as a later list takes over a key
// it shares with an earlier one. "Solan" is in both the USA and the Sweden list, so "1_solan" ends
// as "SWE" in this order and would be "USA" with the two swapped. Raise the 13 together with a new
// entry: too many entries do not compile, but too few leave null pointers at the end.
extern constexpr std::array<const pelkRaceVenues*, 13> kRaceVenueLists{
    &kRaceVenuesUK,      &kRaceVenuesIreland,     &kRaceVenuesAustralia, &kRaceVenuesNewZealand,
    &kRaceVenuesUSA,     &kRaceVenuesSouthAfrica, &kRaceVenuesFrance,    &kRaceVenuesGermany,
    &kRaceVenuesItaly,   &kRaceVenuesUAE,         &kRaceVenuesTurkey,    &kRaceVenuesSingapore,
    &kRaceVenuesSweden,
};

namespace {

// Trim(text, false) without a copy: a menu build looks up every racing entry.
std::string_view trimSpaces(std::string_view text)
{
    // Only the blank character counts; a tab or line break at either end stays in the name and
    // makes the look-up miss.
    const auto first = text.find_first_not_of(' ');
    // An empty or all-blank text has no first position. It must leave here, because substr with
    // npos as its start throws std::out_of_range.
    if (first == std::string_view::npos)
        return {};
    // For "  Ayr " first is 2 and the last non-blank is 4, so the length is 4 - 2 + 1 = 3 and the
    // result "Ayr". It is a view into the caller's characters and must not outlive them.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Exchange id, "_" and name, lower-cased: the one key form of store and look-up.
std::string venueKey(std::string_view exchangeId, std::string_view name)
{
    // Exchange "1" and "Ayr" give "1_ayr". The size is known beforehand, 1 + 1 + 3 = 5, so one
    // reservation covers the appends. Store and look-up must both build their keys here; a change
    // made for one side alone would leave stored names unfindable.
    std::string key;
    key.reserve(exchangeId.size() + 1 + name.size());
    key.append(exchangeId).append(1, '_').append(name);
    // The reference lets the loop change the key in place. It runs over the exchange id as well as
    // the name.
    for (char& c : key)
        c = ToLower(c);
    return key;
}

}  // namespace

// Adds one list to whatever the map already holds; nothing is cleared, so several lists can be
// gathered in one map by repeated calls. Names are stored untrimmed while RaceVenueCountry trims
// what it is asked for, so an entry written with an outer blank could never be found.
void StoreRaceVenues(pelkRaceVenueMap& map, const pelkRaceVenues& list)
{
    // insert_or_assign makes the last writer win, where insert would keep the first. Within a list
    // a repeat just writes the same code again; between lists of one exchange it decides the
    // country. The map receives its own strings for key and code.
    for (const char* name : list.names)
        map.insert_or_assign(venueKey(list.exchangeId, name), std::string(list.code));
}

// Answers from the fixed Sandown rule first, then from the map, and gives an empty string when
// neither knows the venue. With the Australian list stored, exchange "2" and " Sandown " become
// "2_sandown" and return "AUS"; exchange "1" with the same name returns "UK" without a look-up.
// The exchange id is not trimmed.
std::string RaceVenueCountry(const pelkRaceVenueMap* map, std::string_view exchangeId,
                             std::string_view venue)
{
    const std::string_view trimmed = trimSpaces(venue);
    // Placed before the null check, so this venue is answered even without a map, and whatever the
    // map holds for "1_sandown" is passed over. The test on the exchange id lets the Australian
    // Sandown go on to the look-up.
    if (exchangeId == "1" && IsEqualIgnoreCase(trimmed, "sandown"))
        return "UK";
    // A missing map gives the same empty answer as an unknown venue; the caller cannot tell the
    // two apart.
    if (!map)
        return {};
    // find leaves the map as it is, whereas operator[] would add a key for each unknown name and
    // is not available on a const map.
    const auto found = map->find(venueKey(exchangeId, trimmed));
    // The code is returned as a copy, so it stays valid if the map is later changed or destroyed.
    return found == map->end() ? std::string() : found->second;
}
