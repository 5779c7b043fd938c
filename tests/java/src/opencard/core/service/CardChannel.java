package opencard.core.service;

import opencard.core.terminal.CommandAPDU;
import opencard.core.terminal.ResponseAPDU;

/** A channel to a card: one command APDU in, its response APDU out. */
public abstract class CardChannel {
    protected CardChannel() {}

    public abstract ResponseAPDU sendCommandAPDU(CommandAPDU command) throws CardServiceException;
}
