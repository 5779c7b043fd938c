package opencard.core.service;

/**
 * The part of an OpenCard Framework card service that the Corvex library uses: the channel to
 * the card and the card itself. OpenCard Framework is not installed here; this stand-in
 * declares only what the library looks up, and test code supplies the card behind it.
 */
public abstract class CardService {
    protected CardService() {}

    /** The channel of the card this service talks to; null when it has none. */
    public abstract CardChannel getCardChannel();

    /** Takes the channel for this service alone; a stand-in card needs nothing done. */
    public void allocateCardChannel() {}

    public void releaseCardChannel() {}

    public abstract SmartCard getCard();
}
