package apdutest.pcsc;

import apdutest.bridge.Deliverable;
import apdutest.cards.SimulatedCard;
import apdutest.walk.ProviderWalk;
import apdutest.walk.WalkFamily;
import java.util.List;

/**
 * The provider's walk, through one of the two libraries, on stand-in cards and on the same
 * family's card behind pcscd.
 */
final class Walks {
    /** What the cards received on the walk: on a stand-in card, on another, in the reader. */
    static final class Received {
        final List<String> standIn;
        final List<String> standInAgain;
        List<String> reader;

        Received(List<String> standIn, List<String> standInAgain) {
            this.standIn = standIn;
            this.standInAgain = standInAgain;
        }

        /** The card in the reader received what the stand-in cards did. */
        void check(List<String> received) {
            reader = received;
            Transcripts.assertSameCommands(standIn, standInAgain, received);
        }
    }

    private Walks() {}

    private static List<String> onStandIn(Deliverable corvex, WalkFamily family)
            throws Exception {
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
            ProviderWalk.walk(corvex, family, () -> card);
            return Transcripts.of(card);
        }
    }

    /** The walk twice on stand-in cards: where the two differ, commands carry random values. */
    static Received onStandIns(Deliverable corvex, WalkFamily family) throws Exception {
        return new Received(onStandIn(corvex, family), onStandIn(corvex, family));
    }

    /** The walk on a fresh card in the reader, whose commands must be the stand-ins'. */
    static void onReader(Deliverable corvex, WalkFamily family, VirtualReader reader,
                         Received expected) throws Exception {
        reader.insert(family.cardFamily);
        ProviderWalk.walk(corvex, family, reader.source());
        reader.disconnect();
        expected.check(reader.transcript());
    }

    static Received onBoth(Deliverable corvex, WalkFamily family, VirtualReader reader)
            throws Exception {
        Received received = onStandIns(corvex, family);
        onReader(corvex, family, reader, received);
        return received;
    }
}
