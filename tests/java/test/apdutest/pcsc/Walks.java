package apdutest.pcsc;

import apdutest.cards.SimulatedCard;
import apdutest.walk.ProviderWalk;
import apdutest.walk.WalkFamily;
import java.util.List;

/** The provider's walk on a stand-in card and on the same family's card behind pcscd. */
final class Walks {
    /** What the card received on each run of the walk. */
    static final class Received {
        final List<String> standIn;
        final List<String> reader;

        Received(List<String> standIn, List<String> reader) {
            this.standIn = standIn;
            this.reader = reader;
        }
    }

    private Walks() {}

    private static List<String> onStandIn(WalkFamily family) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
            ProviderWalk.walk(family, () -> card);
            return Transcripts.of(card);
        }
    }

    /**
     * Walks on two stand-in cards and on a fresh card in the reader, and checks that the card
     * in the reader received what the stand-in cards did (Transcripts.assertSameCommands).
     */
    static Received onBoth(WalkFamily family, VirtualReader reader) throws Exception {
        List<String> standIn = onStandIn(family);
        List<String> standInAgain = onStandIn(family);
        reader.insert(family.cardFamily);
        ProviderWalk.walk(family, reader.source());
        reader.disconnect();
        List<String> received = reader.transcript();
        Transcripts.assertSameCommands(standIn, standInAgain, received);
        return new Received(standIn, received);
    }
}
