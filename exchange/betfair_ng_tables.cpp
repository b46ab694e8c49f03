// The soccer market order and the race venues, filled from the compiled
// tables (exchange/tables/) by the constructor. Each builder stores its own
// list, so a row can carry no other list's exchange or code.
#include "exchange/betfair_ng.h"
#include "market/lock_hold.h"

void pelkBetfairNg::RaceVenueRelease::operator()(pelkRaceVenueMap* map) const
{
    pelkLockHold hold(*lock);
    delete map;
}

// Both fills hold the menu lock, under which the maps are read: the
// constructor's run needs none, a later one must not race a menu build.
void pelkBetfairNg::initSoccerLookup()
{
    pelkLockHold hold(mMenuLock);
    if (!mSoccerSortMap.empty())
        return;
    initSoccerLookupEn();
    initSoccerLookupBg();
    initSoccerLookupDa();
    initSoccerLookupDe();
    initSoccerLookupEl();
    initSoccerLookupEs();
    initSoccerLookupIt();
    initSoccerLookupPt();
    initSoccerLookupRu();
    initSoccerLookupSv();
}

void pelkBetfairNg::initSoccerLookupEn() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesEn); }
void pelkBetfairNg::initSoccerLookupBg() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesBg); }
void pelkBetfairNg::initSoccerLookupDa() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesDa); }
void pelkBetfairNg::initSoccerLookupDe() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesDe); }
void pelkBetfairNg::initSoccerLookupEl() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesEl); }
void pelkBetfairNg::initSoccerLookupEs() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesEs); }
void pelkBetfairNg::initSoccerLookupIt() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesIt); }
void pelkBetfairNg::initSoccerLookupPt() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesPt); }
void pelkBetfairNg::initSoccerLookupRu() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesRu); }
void pelkBetfairNg::initSoccerLookupSv() { StoreSoccerNames(mSoccerSortMap, kSoccerNamesSv); }

void pelkBetfairNg::initRaceTracks()
{
    pelkLockHold hold(mMenuLock);
    mRaceVenues.reset(new pelkRaceVenueMap);  // the previous map, if any, is freed here
    initRaceTracksUK();
    initRaceTracksIreland();
    initRaceTracksAustralia();
    initRaceTracksNewZealand();
    initRaceTracksUSA();
    initRaceTracksSouthAfrica();
    initRaceTracksFrance();
    initRaceTracksGermany();
    initRaceTracksItaly();
    initRaceTracksUAE();
    initRaceTracksTurkey();
    initRaceTracksSingapore();
    initRaceTracksSweden();
}

void pelkBetfairNg::initRaceTracksUK() { StoreRaceVenues(*mRaceVenues, kRaceVenuesUK); }
void pelkBetfairNg::initRaceTracksIreland() { StoreRaceVenues(*mRaceVenues, kRaceVenuesIreland); }
void pelkBetfairNg::initRaceTracksAustralia()
{
    StoreRaceVenues(*mRaceVenues, kRaceVenuesAustralia);
}
void pelkBetfairNg::initRaceTracksNewZealand()
{
    StoreRaceVenues(*mRaceVenues, kRaceVenuesNewZealand);
}
void pelkBetfairNg::initRaceTracksUSA() { StoreRaceVenues(*mRaceVenues, kRaceVenuesUSA); }
void pelkBetfairNg::initRaceTracksSouthAfrica()
{
    StoreRaceVenues(*mRaceVenues, kRaceVenuesSouthAfrica);
}
void pelkBetfairNg::initRaceTracksFrance() { StoreRaceVenues(*mRaceVenues, kRaceVenuesFrance); }
void pelkBetfairNg::initRaceTracksGermany() { StoreRaceVenues(*mRaceVenues, kRaceVenuesGermany); }
void pelkBetfairNg::initRaceTracksItaly() { StoreRaceVenues(*mRaceVenues, kRaceVenuesItaly); }
void pelkBetfairNg::initRaceTracksUAE() { StoreRaceVenues(*mRaceVenues, kRaceVenuesUAE); }
void pelkBetfairNg::initRaceTracksTurkey() { StoreRaceVenues(*mRaceVenues, kRaceVenuesTurkey); }
void pelkBetfairNg::initRaceTracksSingapore()
{
    StoreRaceVenues(*mRaceVenues, kRaceVenuesSingapore);
}
void pelkBetfairNg::initRaceTracksSweden() { StoreRaceVenues(*mRaceVenues, kRaceVenuesSweden); }
