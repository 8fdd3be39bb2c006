/*
 * Supplies move, species and type names as constexpr views over string literals, which the label
 * tables copy into their rows at compile time. Position is the only key, so swapping two entries
 * still compiles but mislabels both indices wherever the lists are used. Names stay within 12
 * characters because the label builder rejects longer ones. An extra name fails to compile, while
 * a dropped one shifts its successors and leaves an empty view at the end that still counts as an
 * entry.
 */
#pragma once

// Names of the engine's numbering: move n is moves[n - 1] (1-164, Struggle
// has no name here), species s is species[s - 1] (1-151), type t is types[t].

#include <array>
#include <string_view>

namespace Encode::Names {

// Subtract 1 from a move number before indexing: 14 gives moves[13], "SwordsDance", and 164 gives
// moves[163], "Substitute". Number 0 (no move) and 165 (Struggle) have no entry, so a caller must
// rule them out first. The move pools hold only 1 to 164 and always map to a name. "Psychic" is
// also a type name, so a search by text in a table that joins both lists can hit the wrong row.
constexpr std::array<std::string_view, 164> moves{
    "Pound",       "KarateChop",  "DoubleSlap",   "CometPunch",   "MegaPunch",    "PayDay",
    "FirePunch",   "IcePunch",    "ThunderPunch", "Scratch",      "ViseGrip",     "Guillotine",
    "RazorWind",   "SwordsDance", "Cut",          "Gust",         "WingAttack",   "Whirlwind",
    "Fly",         "Bind",        "Slam",         "VineWhip",     "Stomp",        "DoubleKick",
    "MegaKick",    "JumpKick",    "RollingKick",  "SandAttack",   "Headbutt",     "HornAttack",
    "FuryAttack",  "HornDrill",   "Tackle",       "BodySlam",     "Wrap",         "TakeDown",
    "Thrash",      "DoubleEdge",  "TailWhip",     "PoisonSting",  "Twineedle",    "PinMissile",
    "Leer",        "Bite",        "Growl",        "Roar",         "Sing",         "Supersonic",
    "SonicBoom",   "Disable",     "Acid",         "Ember",        "Flamethrower", "Mist",
    "WaterGun",    "HydroPump",   "Surf",         "IceBeam",      "Blizzard",     "Psybeam",
    "BubbleBeam",  "AuroraBeam",  "HyperBeam",    "Peck",         "DrillPeck",    "Submission",
    "LowKick",     "Counter",     "SeismicToss",  "Strength",     "Absorb",       "MegaDrain",
    "LeechSeed",   "Growth",      "RazorLeaf",    "SolarBeam",    "PoisonPowder", "StunSpore",
    "SleepPowder", "PetalDance",  "StringShot",   "DragonRage",   "FireSpin",     "ThunderShock",
    "Thunderbolt", "ThunderWave", "Thunder",      "RockThrow",    "Earthquake",   "Fissure",
    "Dig",         "Toxic",       "Confusion",    "Psychic",      "Hypnosis",     "Meditate",
    "Agility",     "QuickAttack", "Rage",         "Teleport",     "NightShade",   "Mimic",
    "Screech",     "DoubleTeam",  "Recover",      "Harden",       "Minimize",     "Smokescreen",
    "ConfuseRay",  "Withdraw",    "DefenseCurl",  "Barrier",      "LightScreen",  "Haze",
    "Reflect",     "FocusEnergy", "Bide",         "Metronome",    "MirrorMove",   "SelfDestruct",
    "EggBomb",     "Lick",        "Smog",         "Sludge",       "BoneClub",     "FireBlast",
    "Waterfall",   "Clamp",       "Swift",        "SkullBash",    "SpikeCannon",  "Constrict",
    "Amnesia",     "Kinesis",     "SoftBoiled",   "HighJumpKick", "Glare",        "DreamEater",
    "PoisonGas",   "Barrage",     "LeechLife",    "LovelyKiss",   "SkyAttack",    "Transform",
    "Bubble",      "DizzyPunch",  "Spore",        "Flash",        "Psywave",      "Splash",
    "AcidArmor",   "Crabhammer",  "Explosion",    "FurySwipes",   "Bonemerang",   "Rest",
    "RockSlide",   "HyperFang",   "Sharpen",      "Conversion",   "TriAttack",    "SuperFang",
    "Slash",       "Substitute"};

// Every species keeps its place, including 150 and 151, whose OU move pools are empty, because
// leaving one out would break the s - 1 rule for those behind it. For example, species 113 is
// species[112], "Chansey", and lands at policy index 164 + 112 = 276. Species 0 means none and has
// no entry. Spellings drop spaces and punctuation, as in "MrMime" and "Farfetchd".
constexpr std::array<std::string_view, 151> species{
    "Bulbasaur",  "Ivysaur",    "Venusaur",   "Charmander", "Charmeleon", "Charizard",  "Squirtle",
    "Wartortle",  "Blastoise",  "Caterpie",   "Metapod",    "Butterfree", "Weedle",     "Kakuna",
    "Beedrill",   "Pidgey",     "Pidgeotto",  "Pidgeot",    "Rattata",    "Raticate",   "Spearow",
    "Fearow",     "Ekans",      "Arbok",      "Pikachu",    "Raichu",     "Sandshrew",  "Sandslash",
    "NidoranF",   "Nidorina",   "Nidoqueen",  "NidoranM",   "Nidorino",   "Nidoking",   "Clefairy",
    "Clefable",   "Vulpix",     "Ninetales",  "Jigglypuff", "Wigglytuff", "Zubat",      "Golbat",
    "Oddish",     "Gloom",      "Vileplume",  "Paras",      "Parasect",   "Venonat",    "Venomoth",
    "Diglett",    "Dugtrio",    "Meowth",     "Persian",    "Psyduck",    "Golduck",    "Mankey",
    "Primeape",   "Growlithe",  "Arcanine",   "Poliwag",    "Poliwhirl",  "Poliwrath",  "Abra",
    "Kadabra",    "Alakazam",   "Machop",     "Machoke",    "Machamp",    "Bellsprout", "Weepinbell",
    "Victreebel", "Tentacool",  "Tentacruel", "Geodude",    "Graveler",   "Golem",      "Ponyta",
    "Rapidash",   "Slowpoke",   "Slowbro",    "Magnemite",  "Magneton",   "Farfetchd",  "Doduo",
    "Dodrio",     "Seel",       "Dewgong",    "Grimer",     "Muk",        "Shellder",   "Cloyster",
    "Gastly",     "Haunter",    "Gengar",     "Onix",       "Drowzee",    "Hypno",      "Krabby",
    "Kingler",    "Voltorb",    "Electrode",  "Exeggcute",  "Exeggutor",  "Cubone",     "Marowak",
    "Hitmonlee",  "Hitmonchan", "Lickitung",  "Koffing",    "Weezing",    "Rhyhorn",    "Rhydon",
    "Chansey",    "Tangela",    "Kangaskhan", "Horsea",     "Seadra",     "Goldeen",    "Seaking",
    "Staryu",     "Starmie",    "MrMime",     "Scyther",    "Jynx",       "Electabuzz", "Magmar",
    "Pinsir",     "Tauros",     "Magikarp",   "Gyarados",   "Lapras",     "Ditto",      "Eevee",
    "Vaporeon",   "Jolteon",    "Flareon",    "Porygon",    "Omanyte",    "Omastar",    "Kabuto",
    "Kabutops",   "Aerodactyl", "Snorlax",    "Articuno",   "Zapdos",     "Moltres",    "Dratini",
    "Dragonair",  "Dragonite",  "Mewtwo",     "Mew"};

// Unlike the other two lists, this one is indexed directly, with no 1 subtracted: 0 is "Normal"
// and 14 is "Dragon". In the pokemon labels the types follow 183 other rows, so type 12,
// "Psychic", is row 195, while the move of that name is row 98.
constexpr std::array<std::string_view, 15> types{"Normal", "Fighting", "Flying",  "Poison", "Ground",
                                                 "Rock",   "Bug",      "Ghost",   "Fire",   "Water",
                                                 "Grass",  "Electric", "Psychic", "Ice",    "Dragon"};

}  // namespace Encode::Names
