package apdutest.bridge;

/** The commands the library sends while it opens a token, in the card's hexadecimal. */
final class Commands {
    static final String SELECT_DATASTORE = "00A4040008A000000448000301";
    static final String SELECT_JAVA = "00A4040007A0000003120202";
    static final String SELECT_JAVA_MANAGER = "00A4040007A0000001510000";
    static final String SELECT_MINSA = "00A4040008A000000448000401";
    static final String SELECT_VUVIZODUV = "00A404000CA0000001644C415345520001";
    static final String SELECT_GOST = "00A404000AA0000004480101010602";
    static final String SELECT_GOST2 = "00A4040008A000000448000101";
    static final String GET_CHIP_DATA = "80CA9F7F00";

    /** The probe sends one SELECT per family selected by AID; Velt is known by its ATR. */
    static final String[] PROBE = {
        SELECT_DATASTORE, SELECT_JAVA, SELECT_MINSA, SELECT_VUVIZODUV, SELECT_GOST, SELECT_GOST2,
    };

    private Commands() {}
}
