package apdutest.walk;

import java.io.IOException;
import java.util.List;
import java.util.Optional;

/** The families that walk the provider's way through libCorvexJ6CF (ProviderWalkTest). */
public final class WalkFamilies {
    private WalkFamilies() {}

    /*
     * To add a family: append ONE entry below, naming the family of its simulated card (as
     * SimulatedCard knows it), the user PIN the card starts with and a new one, and whatever
     * differs from the defaults of WalkFamily: the error getDirList gives on a blank card
     * (FileNotFoundException "File not found" by default), the failure of closeDir(true) on a
     * container that still holds files when the family refuses that, the serial number, a
     * wrong PIN when "0000" does not suit, and checks of the family's own at a step of the
     * walk (also(Step, check)). ProviderWalkTest, ProbeTest and ThreadsTest pick it up.
     */
    public static final List<WalkFamily> ALL = List.of(
        WalkFamily.of("DataStore")
            .pins("1234", "5678")
            .refusesRemovingNonEmptyDir(IOException.class, "Smart card error with code 0x6900")
            .serial("10\\32\\54\\76\\98\\ba\\dc\\fe\\"),
        velt("Velt16"),
        velt("Velt32"),
        velt("Velt42"),
        velt("Velt42b"),
        velt("Velt42Fips"));

    /** A Velt card of any model: the card refuses to delete a directory that holds files. */
    private static WalkFamily velt(String card) {
        return WalkFamily.of(card)
            .pins("1234", "5678")
            .refusesRemovingNonEmptyDir(IOException.class, "Smart card error with code 0x6900")
            .serial("12\\34\\56\\78\\9a\\bc\\");
    }

    /** The walk description of the simulated card's family, if that family walks. */
    public static Optional<WalkFamily> forCard(String cardFamily) {
        return ALL.stream().filter(f -> f.cardFamily.equals(cardFamily)).findFirst();
    }
}
