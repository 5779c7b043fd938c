package apdutest.cards;

/**
 * The simulated cards of tests/cards, reached through the test-only JNI library named by the
 * system property apdutest.simcards. Cards are addressed by the handle that open gives.
 */
final class SimCards {
    static {
        System.load(System.getProperty("apdutest.simcards"));
    }

    private SimCards() {}

    static native String[] families();

    static native long open(String family);

    static native void close(long card);

    /** Data followed by SW1 SW2; IllegalStateException when the card's transport fails. */
    static native byte[] transmit(long card, byte[] command);

    static native byte[] atr(long card);

    static native void addApplet(long card, String family);

    static native void setManagerVersion(long card, int version);

    static native void setChipData(long card, byte[] chip);

    static native void failAt(long card, long commandNumber, int sw);

    static native void throwAt(long card, long commandNumber);

    static native long commandCount(long card);

    static native String vuvizoduvTicket(int authType, String pin);
}
