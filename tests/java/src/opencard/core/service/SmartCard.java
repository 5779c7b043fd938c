package opencard.core.service;

import opencard.core.terminal.CardID;

/** The card a card service belongs to. */
public class SmartCard {
    private final CardID id;

    public SmartCard(CardID id) {
        this.id = id;
    }

    public CardID getCardID() {
        return id;
    }
}
