package opencard.core.terminal;

/** What identifies a card: its answer-to-reset. */
public class CardID {
    private final byte[] atr;

    public CardID(byte[] atr) {
        this.atr = atr;
    }

    /** The answer-to-reset bytes; null when the card gave none. */
    public byte[] getATR() {
        return atr;
    }
}
